// The format of the records a run writes: their length, the Steim encoding of their frames and
// the byte order of every binary field. The day-of-year layout's default is the window's format,
// 4096-byte little-endian Steim-1; a new SDS day file's is 4096-byte big-endian Steim-2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sismova {

// Blockette 1000's encoding codes of the two encodings this converter writes.
enum class SteimEncoding : std::uint8_t { kSteim1 = 10, kSteim2 = 11 };
// Blockette 1000's word order codes.
enum class ByteOrder : std::uint8_t { kLittle = 0, kBig = 1 };

// Record lengths are powers of two from 2^8 to 2^13 bytes.
inline constexpr std::size_t kMinRecordLength = 256;
inline constexpr std::size_t kMaxRecordLength = 8192;

// The default is the window's format.
struct RecordFormat {
  std::size_t length = 4096;
  SteimEncoding encoding = SteimEncoding::kSteim1;
  ByteOrder byteOrder = ByteOrder::kLittle;

  // The 64-byte frames after the 64-byte header.
  int Frames() const { return static_cast<int>(length / 64) - 1; }
  // log2 of the length, blockette 1000's record length field.
  int LengthExponent() const;
  bool IsWindowFormat() const { return *this == RecordFormat{}; }
  bool operator==(const RecordFormat&) const = default;
};

// The format of a new SDS day file: what libmseed writes by default.
inline constexpr RecordFormat kSdsDefaultFormat = {RecordFormat{}.length, SteimEncoding::kSteim2,
                                                   ByteOrder::kBig};

bool IsRecordLength(std::size_t length);

// The options' words: "steim1", "steim2"; "little", "big". Nothing for any other text.
std::optional<SteimEncoding> ParseEncoding(std::string_view text);
std::optional<ByteOrder> ParseByteOrder(std::string_view text);
const char* EncodingName(SteimEncoding encoding);
const char* ByteOrderName(ByteOrder order);
// "4096-byte big-endian Steim-2", for messages.
std::string DescribeFormat(const RecordFormat& format);

}  // namespace sismova
