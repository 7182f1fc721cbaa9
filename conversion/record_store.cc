#include "conversion/record_store.h"

#include <cstring>

namespace sismova {

using namespace mseed;

namespace {

inline void StoreBig32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

void StoreRecord(const ConversionWorkspace& workspace, std::uint8_t* out) {
  const RecordFormat& format = workspace.recordFormat;
  const int frameCount = format.Frames();
  std::memcpy(out, workspace.recordHeader.bytes, kRecordHeaderSize);
  std::uint8_t* data = out + kRecordHeaderSize;
  if (format.byteOrder == ByteOrder::kLittle) {
    // The frames as the host holds them.
    for (int f = 0; f < frameCount; ++f) {
      std::memcpy(data + f * 64, workspace.frameTable.frames[f].dwWords, 64);
    }
    if (format.encoding == SteimEncoding::kSteim2) {
      // Four 8-bit differences stand in their own order in either byte order, as in Steim-1:
      // readers take them byte by byte.
      for (int f = 0; f < frameCount; ++f) {
        const std::uint32_t* words = workspace.frameTable.frames[f].dwWords;
        for (int w = 1; w < kWordsPerFrame; ++w) {
          if ((words[0] >> (2 * (kWordsPerFrame - 1 - w)) & 3) == 1) {
            StoreBig32(data + f * 64 + 4 * w, words[w]);
          }
        }
      }
    }
  } else {
    for (int f = 0; f < frameCount; ++f) {
      const std::uint32_t* words = workspace.frameTable.frames[f].dwWords;
      std::uint8_t* at = data + f * 64;
      if (format.encoding == SteimEncoding::kSteim2) {
        for (int w = 0; w < kWordsPerFrame; ++w) StoreBig32(at + 4 * w, words[w]);
        continue;
      }
      for (int w = 0; w < kWordsPerFrame; ++w) {
        const std::uint32_t code = words[0] >> (2 * (kWordsPerFrame - 1 - w)) & 3;
        const std::uint32_t v = words[w];
        if (w == 0 || code == 0 || code == 3) {
          StoreBig32(at + 4 * w, v);
        } else if (code == 1) {
          std::memcpy(at + 4 * w, &v, 4);  // four bytes, first difference first either way
        } else {
          // Two 16-bit differences, first in the low half: each half big-endian, first first.
          at[4 * w] = static_cast<std::uint8_t>(v >> 8);
          at[4 * w + 1] = static_cast<std::uint8_t>(v);
          at[4 * w + 2] = static_cast<std::uint8_t>(v >> 24);
          at[4 * w + 3] = static_cast<std::uint8_t>(v >> 16);
        }
      }
    }
    SwapHeaderOrder(out);
  }
  std::uint8_t* blockette = out + kOurBlockette1000;
  blockette[kEncoding.offset] = static_cast<std::uint8_t>(format.encoding);
  blockette[kWordOrder.offset] = static_cast<std::uint8_t>(format.byteOrder);
  blockette[kLengthExponent.offset] = static_cast<std::uint8_t>(format.LengthExponent());
}

}  // namespace sismova
