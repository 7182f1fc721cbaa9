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

// Receives each record once its frames, X0, Xn and sample count are complete.
class RecordTarget {
 public:
  virtual ~RecordTarget() = default;
  // Returns false when the record could not be stored; the encoder then stops.
  virtual bool WriteRecord(ConversionWorkspace& workspace) = 0;
};

// Encodes pSamples[0 .. nSampleCount - 1] into records: for each, fills the frames, X0, Xn,
// nRecordStart and wRecordSamples and hands it to `target`, which stamps its header. Requires
// nSampleCount >= 1. Returns true when every record was taken, false when `target` refused one.
bool EncodeComponent(ConversionWorkspace& workspace, const std::int32_t* pSamples,
                     RecordTarget& target);

}  // namespace sismova
