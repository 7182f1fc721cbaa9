// The fields of a SEED 2.4 data record's header as this program reads and writes them: the fixed
// section and blockettes 1000 and 1001, each described once by its offset, size and name, and
// read or written in either byte order. Every reader and writer of records goes through this table;
// the field tools' decoder (fieldtools/mseed_decoder) keeps its own on purpose, as the independent
// check of what is written here.
//
// The records this program writes have a 64-byte header: the fixed section, blockette 1000 right
// after it at byte 48, then eight zero bytes; their frames start at byte 64.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mseed/record_format.h"

namespace sismova::mseed {

struct Field {
  std::size_t offset;  // from the start of the record, or of the blockette
  std::size_t size;    // bytes
  bool binary;         // a number in the record's byte order, else text or single bytes
  const char* name;
};

// The fixed section of the data header, 48 bytes.
inline constexpr Field kSequenceNumber{0, 6, false, "sequence number"};  // ASCII digits
inline constexpr Field kQuality{6, 1, false, "data quality indicator"};
inline constexpr Field kReserved{7, 1, false, "reserved"};
inline constexpr Field kStation{8, 5, false, "station code"};  // codes space padded
inline constexpr Field kLocation{13, 2, false, "location code"};
inline constexpr Field kChannel{15, 3, false, "channel code"};
inline constexpr Field kNetwork{18, 2, false, "network code"};
inline constexpr Field kYear{20, 2, true, "start year"};
inline constexpr Field kDay{22, 2, true, "start day of year"};  // 1 = 1 January
inline constexpr Field kHour{24, 1, false, "start hour"};
inline constexpr Field kMinute{25, 1, false, "start minute"};
inline constexpr Field kSecond{26, 1, false, "start second"};
inline constexpr Field kUnused{27, 1, false, "unused"};
inline constexpr Field kTicks{28, 2, true, "start ticks"};  // of 0.0001 s
inline constexpr Field kSampleCount{30, 2, true, "number of samples"};
inline constexpr Field kRateFactor{32, 2, true, "sample rate factor"};
inline constexpr Field kRateMultiplier{34, 2, true, "sample rate multiplier"};
inline constexpr Field kActivityFlags{36, 1, false, "activity flags"};
inline constexpr Field kClockFlags{37, 1, false, "I/O and clock flags"};
inline constexpr Field kQualityFlags{38, 1, false, "data quality flags"};
inline constexpr Field kBlocketteCount{39, 1, false, "number of blockettes that follow"};
inline constexpr Field kTimeCorrection{40, 4, true, "time correction"};  // ticks, signed
inline constexpr Field kDataOffset{44, 2, true, "offset of the data"};
inline constexpr Field kFirstBlockette{46, 2, true, "offset of the first blockette"};
inline constexpr std::size_t kFixedSectionSize = 48;

// Every blockette starts with its type and the offset of the next one (0 for none).
inline constexpr Field kBlocketteType{0, 2, true, "blockette type"};
inline constexpr Field kNextBlockette{2, 2, true, "offset of the next blockette"};

// Blockette 1000, 8 bytes, from its start.
inline constexpr int kBlockette1000 = 1000;
inline constexpr std::size_t kBlockette1000Size = 8;
inline constexpr Field kEncoding{4, 1, false, "encoding format"};
inline constexpr Field kWordOrder{5, 1, false, "word order"};  // 0 little-endian, 1 big-endian
inline constexpr Field kLengthExponent{6, 1, false, "record length exponent"};
inline constexpr Field kReserved1000{7, 1, false, "reserved"};

// Blockette 1001, 8 bytes, from its start.
inline constexpr int kBlockette1001 = 1001;
inline constexpr std::size_t kBlockette1001Size = 8;
inline constexpr Field kTimingQuality{4, 1, false, "timing quality"};
inline constexpr Field kMicroseconds{5, 1, false, "microseconds"};  // signed
inline constexpr Field kReserved1001{6, 1, false, "reserved"};
inline constexpr Field kFrameCount{7, 1, false, "frame count"};

// Where this program's records hold blockette 1000 and their frames.
inline constexpr std::size_t kOurBlockette1000 = kFixedSectionSize;
inline constexpr std::size_t kHeaderSize = 64;

// The header fields of this program's records: the fixed section, then blockette 1000 at
// kOurBlockette1000.
inline constexpr Field kFixedSection[] = {
    kSequenceNumber, kQuality,        kReserved,      kStation,       kLocation,
    kChannel,        kNetwork,        kYear,          kDay,           kHour,
    kMinute,         kSecond,         kUnused,        kTicks,         kSampleCount,
    kRateFactor,     kRateMultiplier, kActivityFlags, kClockFlags,    kQualityFlags,
    kBlocketteCount, kTimeCorrection, kDataOffset,    kFirstBlockette};
inline constexpr Field kBlockette1000Fields[] = {kBlocketteType, kNextBlockette,  kEncoding,
                                                 kWordOrder,     kLengthExponent, kReserved1000};

// The field's value at `at` (the record, or the blockette the field belongs to): a binary field
// in `order`, a one-byte field as it stands. Fields of up to four bytes.
inline std::uint32_t Load(const std::uint8_t* at, const Field& field, ByteOrder order) {
  const std::uint8_t* p = at + field.offset;
  std::uint32_t value = 0;
  if (order == ByteOrder::kBig) {
    for (std::size_t i = 0; i < field.size; ++i) value = value << 8 | p[i];
  } else {
    for (std::size_t i = field.size; i-- > 0;) value = value << 8 | p[i];
  }
  return value;
}

// The field's value as a signed number of its width.
inline std::int32_t LoadSigned(const std::uint8_t* at, const Field& field, ByteOrder order) {
  const std::uint32_t value = Load(at, field, order);
  if (field.size >= 4) return static_cast<std::int32_t>(value);
  const std::uint32_t sign = 1u << (8 * field.size - 1);
  return static_cast<std::int32_t>((value ^ sign) - sign);
}

// Stores the low bytes of `value` that the field holds, in `order`.
inline void Store(std::uint8_t* at, const Field& field, std::uint32_t value, ByteOrder order) {
  std::uint8_t* p = at + field.offset;
  for (std::size_t i = 0; i < field.size; ++i) {
    const std::size_t shift = 8 * (order == ByteOrder::kBig ? field.size - 1 - i : i);
    p[i] = static_cast<std::uint8_t>(value >> shift);
  }
}

}  // namespace sismova::mseed
