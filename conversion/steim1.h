// Steim-1 encoder: turns one component's samples into a run of 4096-byte records.
//
// Every data word of a record is packed first difference lowest: four 8-bit differences in bits
// 0-7, 8-15, 16-23, 24-31, two 16-bit ones in bits 0-15 and 16-31. Written least significant byte
// first, the differences then stand in the file in their own order, which is how little-endian
// readers take them.
#pragma once

#include <cstdint>

#include "conversion/workspace.h"

namespace sismova {

// Receives each record once its frames, Xn and sample count are complete.
class RecordTarget {
 public:
  virtual ~RecordTarget() = default;
  // Returns false when the record could not be stored; the encoder then stops.
  virtual bool WriteRecord(ConversionWorkspace& workspace) = 0;
};

// Encodes pSamples[0 .. nSampleCount - 1] at nSampleRate into records, stamping each record's
// header (FillRecordHeader) and handing it to `target`. Requires nSampleCount >= 1 and
// nSampleRate >= 1. Returns 1 when every record was taken, 0 when `target` refused one.
std::int32_t EncodeComponent(ConversionWorkspace& workspace, const std::int32_t* pSamples,
                             RecordTarget& target);

// The 2-bit codes of word 0.
enum SteimCode : std::uint32_t {
  kCodeNone = 0,      // word 0, X0, Xn and unfilled slots
  kCodeFour8Bit = 1,  // four 8-bit differences
  kCodeTwo16Bit = 2,  // two 16-bit differences
  kCodeOne32Bit = 3,  // one 32-bit difference
};

}  // namespace sismova
