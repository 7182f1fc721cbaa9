// Steim-1 encoder: turns one component's samples into the frames of a run of records of the
// workspace's format, handed one by one to a RecordTarget.
//
// Every data word of a record is packed first difference lowest: four 8-bit differences in bits
// 0-7, 8-15, 16-23, 24-31, two 16-bit ones in bits 0-15 and 16-31. mseed::PackRecord lays them out
// in the format's byte order, each difference standing in the file in its own order.
#pragma once

#include <cstdint>
#include <cstring>

#include "conversion/workspace.h"

namespace sismova {

// Receives each record once its frames, X0, Xn and sample count are complete.
class RecordTarget {
 public:
  virtual ~RecordTarget() = default;
  // Returns false when the record could not be stored; the encoder then stops.
  virtual bool WriteRecord(ConversionWorkspace& workspace) = 0;
};

// The samples of one component as the encoder reads them: a stretch of a few hundred at a time,
// in order, so that they need not stand in memory as one array.
class SampleSource {
 public:
  virtual ~SampleSource() = default;
  // Writes samples `first` to `first` + `count` - 1 of the component to `samples`.
  virtual void Read(std::int32_t first, std::int32_t count, std::int32_t* samples) const = 0;
};

// The samples of a component already decoded into an array (the tests' and the benchmarks' way
// in, and the encoders' overloads taking a pointer).
class SampleArray : public SampleSource {
 public:
  explicit SampleArray(const std::int32_t* pSamples) : pSamples_(pSamples) {}
  void Read(std::int32_t first, std::int32_t count, std::int32_t* samples) const override {
    std::memcpy(samples, pSamples_ + first, static_cast<std::size_t>(count) * sizeof *samples);
  }

 private:
  const std::int32_t* pSamples_;
};

// Encodes samples 0 to nSampleCount - 1 of `samples` into records: for each, fills the frames,
// X0, Xn, nRecordStart and wRecordSamples and hands it to `target`, which stamps its header.
// Requires nSampleCount >= 1. Returns true when every record was taken, false when `target`
// refused one.
bool EncodeComponent(ConversionWorkspace& workspace, const SampleSource& samples,
                     RecordTarget& target);

// The same for samples that stand in one array, pSamples[0 .. nSampleCount - 1].
bool EncodeComponent(ConversionWorkspace& workspace, const std::int32_t* pSamples,
                     RecordTarget& target);

}  // namespace sismova
