// The layout of the MiniSEED records this converter writes and reads back: every offset, size and
// byte order of the record in one place. The field tools' record reader (fieldtools/mseed_decoder)
// keeps its own on purpose: it is the independent check of what is written here.
//
// A record is 4096 bytes: a 64-byte header, then 63 Steim-1 frames of 16 words.
//
//   offset  type      field
//   ------  --------  ------------------------------------------------------------------
//   Fixed section of the data header, 48 bytes
//        0  char[6]   sequence number, ASCII digits
//        6  char      data quality indicator, "D"
//        7  char      reserved, a space
//        8  char[5]   station code, space padded
//       13  char[2]   location code, space padded
//       15  char[3]   channel code, space padded
//       18  char[2]   network code, space padded
//       20  uint16    start time: year
//       22  uint16    start time: day of year, 1 = 1 January
//       24  uint8     start time: hour
//       25  uint8     start time: minute
//       26  uint8     start time: second
//       27  uint8     unused, zero
//       28  uint16    start time: ticks of 0.0001 s
//       30  uint16    number of samples
//       32  int16     sample rate factor
//       34  int16     sample rate multiplier
//       36  uint8     activity flags
//       37  uint8     I/O and clock flags
//       38  uint8     data quality flags
//       39  uint8     number of blockettes that follow
//       40  int32     time correction, ticks
//       44  uint16    offset of the data: 64
//       46  uint16    offset of the first blockette: 48
//   Blockette 1000, 8 bytes
//       48  uint16    blockette type, 1000
//       50  uint16    offset of the next blockette, 0 for none
//       52  uint8     encoding format, 10 = Steim-1
//       53  uint8     word order, 0 = little-endian
//       54  uint8     record length exponent, 12 (2^12 = 4096 bytes)
//       55  uint8     reserved
//   56 to 63: zero. 64 to 4095: the frames, each word least significant byte first.
//
// Every multi-byte field is little-endian, as blockette 1000's word order declares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversion/codes.h"

namespace sismova::mseed {

inline constexpr std::size_t kRecordSize = 4096;
inline constexpr int kRecordLengthExponent = 12;
inline constexpr std::size_t kHeaderSize = 64;

// Fixed section.
inline constexpr std::size_t kSequenceNumber = 0, kSequenceNumberLength = 6;
inline constexpr std::size_t kQuality = 6;
inline constexpr std::size_t kReserved = 7;
inline constexpr std::size_t kStation = 8;
inline constexpr std::size_t kLocation = 13;
inline constexpr std::size_t kChannel = 15;
inline constexpr std::size_t kNetwork = 18;
inline constexpr std::size_t kYear = 20;
inline constexpr std::size_t kDay = 22;
inline constexpr std::size_t kHour = 24;
inline constexpr std::size_t kMinute = 25;
inline constexpr std::size_t kSecond = 26;
inline constexpr std::size_t kUnused = 27;
inline constexpr std::size_t kTicks = 28;
inline constexpr std::size_t kSampleCount = 30;
inline constexpr std::size_t kRateFactor = 32;
inline constexpr std::size_t kRateMultiplier = 34;
inline constexpr std::size_t kBlocketteCount = 39;
inline constexpr std::size_t kDataOffset = 44;
inline constexpr std::size_t kFirstBlockette = 46;
inline constexpr std::size_t kFixedSectionSize = 48;

// Blockette 1000, right after the fixed section.
inline constexpr std::size_t kBlocketteType = 48;
inline constexpr std::size_t kEncoding = 52;
inline constexpr std::size_t kWordOrder = 53;
inline constexpr std::size_t kRecordLength = 54;

inline constexpr int kBlockette1000 = 1000;
inline constexpr int kSteim1 = 10;
inline constexpr int kLittleEndian = 0;

// The code fields hold the codes' widths.
static_assert(kLocation - kStation == kStationCodeLength);
static_assert(kChannel - kLocation == kLocationCodeLength);
static_assert(kNetwork - kChannel == kChannelCodeLength);
static_assert(kYear - kNetwork == kNetworkCodeLength);
static_assert(kFirstBlockette + 2 == kFixedSectionSize && kBlocketteType == kFixedSectionSize);

inline std::uint16_t Load16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}
inline std::int16_t LoadSigned16(const std::uint8_t* at) {
  return static_cast<std::int16_t>(Load16(at));
}
// The low 16 bits of `value`.
inline void Store16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace sismova::mseed
