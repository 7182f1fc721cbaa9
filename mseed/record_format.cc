/*
 * Converts between a record format and its other forms: option words to enumerators and back,
 * length to exponent, and the whole to a phrase for messages.
 */
#include "mseed/record_format.h"

#include <bit>

namespace sismova {

int RecordFormat::LengthExponent() const {
  // The count of low zero bits is log2 only for a power of two, which IsRecordLength requires:
  // 4096 gives 12, but 6144 would give 11.
  return std::countr_zero(length);
}

bool IsRecordLength(std::size_t length) {
  return length >= kMinRecordLength && length <= kMaxRecordLength && std::has_single_bit(length);
}

std::optional<SteimEncoding> ParseEncoding(std::string_view text) {
  if (text == "steim1") return SteimEncoding::kSteim1;
  if (text == "steim2") return SteimEncoding::kSteim2;
  return std::nullopt;
}

std::optional<ByteOrder> ParseByteOrder(std::string_view text) {
  if (text == "little") return ByteOrder::kLittle;
  if (text == "big") return ByteOrder::kBig;
  return std::nullopt;
}

const char* EncodingName(SteimEncoding encoding) {
  return encoding == SteimEncoding::kSteim2 ? "steim2" : "steim1";
}

const char* ByteOrderName(ByteOrder order) {
  return order == ByteOrder::kBig ? "big" : "little";
}

std::string DescribeFormat(const RecordFormat& format) {
  return std::to_string(format.length) + "-byte " +
         (format.byteOrder == ByteOrder::kBig ? "big" : "little") + "-endian " +
         (format.encoding == SteimEncoding::kSteim2 ? "Steim-2" : "Steim-1");
}

}  // namespace sismova
