// How the record reader's fuzzer takes its input, shared with the test that replays the fuzzer's
// corpus so that both read every input alike: the bytes are one record of the shortest length the
// reader reads that holds them (a power of two, 256 to 8192), padded with zeros; longer inputs are
// cut to 8192 bytes. The record is tried as each encoding and byte order the reader reads.
#pragma once

#include <cstddef>
#include <vector>

#include "mseed/record_format.h"

namespace sismova::testing {

inline std::size_t FuzzRecordLength(std::size_t inputSize) {
  std::size_t length = kMinRecordLength;
  while (length < inputSize && length < kMaxRecordLength) length *= 2;
  return length;
}

// The formats a record of `length` bytes is tried as.
inline std::vector<RecordFormat> FuzzRecordFormats(std::size_t length) {
  std::vector<RecordFormat> formats;
  for (SteimEncoding encoding : {SteimEncoding::kSteim1, SteimEncoding::kSteim2}) {
    for (ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
      formats.push_back({length, encoding, order});
    }
  }
  return formats;
}

}  // namespace sismova::testing
