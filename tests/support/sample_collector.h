// A SampleObserver that keeps what it is shown, for tests of the conversions that show it: each
// file's components as handed in, whether their pieces came in order and each sample once, and
// whether the file was complete.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "conversion/sample_observer.h"
#include "conversion/workspace.h"

namespace sismova::testing {

class SampleCollector : public SampleObserver {
 public:
  struct File {
    std::string path;
    std::vector<std::int32_t> components[3];
    bool inOrder = true;         // each piece began where the one before ended, components in turn
    bool withinExtremes = true;  // no sample lay outside the extremes handed in with it
    bool complete = false;
  };

  std::unique_ptr<FileSamples> FileBegins(const ConversionWorkspace& workspace) override {
    files.emplace_back();
    files.back().path = workspace.szFilePath;
    return std::make_unique<Collecting>(files.back());
  }

  std::deque<File> files;  // stays where it is as files are added

 private:
  class Collecting : public FileSamples {
   public:
    explicit Collecting(File& file) : file_(file) {}
    void Decoded(std::uint8_t component, std::int64_t first, const std::int32_t* samples,
                 std::int64_t count, SampleExtremes within) override {
      if (component > 2 || component < component_ || count <= 0) {
        file_.inOrder = false;
        return;
      }
      component_ = component;
      std::vector<std::int32_t>& kept = file_.components[component];
      if (first != static_cast<std::int64_t>(kept.size())) file_.inOrder = false;
      kept.insert(kept.end(), samples, samples + count);
      for (std::int64_t i = 0; i < count; ++i) {
        if (samples[i] < within.lowest || samples[i] > within.highest) file_.withinExtremes = false;
      }
    }
    void Complete() override { file_.complete = true; }

   private:
    File& file_;
    std::uint8_t component_ = 0;
  };
};

}  // namespace sismova::testing
