// What a field tool sees of each file's samples while the conversion decodes them for its
// encoder: a tool that needs every sample (the quality metrics' counts) takes them then, while
// they are in the processor's caches, instead of reading the file again.
#pragma once

#include <cstdint>
#include <memory>

#include "conversion/sample_extremes.h"

namespace sismova {

struct ConversionWorkspace;

class SampleObserver {
 public:
  // One file's samples.
  class FileSamples {
   public:
    virtual ~FileSamples() = default;
    // Samples `first` to `first` + `count` - 1 of `component` (0 = Z, 1 = N, 2 = E), each of a
    // component's samples once and in order, the components one after the other. None lies
    // outside `within` (the extremes of the stretch they were decoded in, found for the
    // full-scale check).
    virtual void Decoded(std::uint8_t component, std::int64_t first, const std::int32_t* samples,
                         std::int64_t count, SampleExtremes within) = 0;
    // Every sample of the three components was handed in. A file whose conversion ends before
    // never gets here.
    virtual void Complete() = 0;
  };

  virtual ~SampleObserver() = default;
  // The file the workspace holds, its recording filled, is about to be decoded. Null when its
  // samples are of no interest. Called from every conversion at once.
  virtual std::unique_ptr<FileSamples> FileBegins(const ConversionWorkspace& workspace) = 0;
};

}  // namespace sismova
