// Any bytes as the content of a recorder file, through ConvertFile into a temporary destination.
// A crash, a sanitizer report, an escaping file error or a broken output ends the run: a refused
// file must leave nothing behind, and a converted one must decode with libmseed to exactly the
// samples in the input's bytes (read apart from the converter's decoding), in records that libmseed
// reads without a warning.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "conversion/convert_file.h"
#include "tests/support/example_station.h"
#include "tests/support/mseed_reader.h"
#include "tests/support/raw_samples.h"
#include "tests/support/temp_dir.h"

namespace {

using sismova::ConversionWorkspace;

void Require(bool condition, const char* what, const std::string& detail = {}) {
  if (condition) return;
  std::fprintf(stderr, "convert_file_fuzzer: %s %s\n", what, detail.c_str());
  std::abort();
}

class CountingSink : public sismova::MessageSink {
 public:
  void Show(const sismova::Message& message) override {
    ++count;
    last = message.text;
    lastIcon = message.icon;
  }
  int count = 0;
  std::string last;
  sismova::MessageIcon lastIcon = sismova::MessageIcon::Warning;
};

struct Harness {
  Harness() {
    CountingSink sink;
    Require(sismova::AllocateWorkspace(workspace, sink), "cannot allocate the workspace");
    Require(sismova::SetFilePath(workspace, input), "input path too long", input);
    std::snprintf(workspace.szDestination, sizeof workspace.szDestination, "%s",
                  destination.c_str());
    sismova::testing::SetExampleCodes(workspace);
  }

  sismova::testing::TempDir temp;
  std::string input = temp / "X0001143.R01";
  std::string destination = temp / "out";
  ConversionWorkspace workspace;
};

Harness& TheHarness() {
  static Harness harness;
  return harness;
}

void CheckOutputs(const Harness& h, sismova::FileOutcome result, const std::uint8_t* data,
                  std::size_t size) {
  int outputs = 0;
  for (const auto& day : std::filesystem::directory_iterator(h.destination)) {
    for (const auto& file : std::filesystem::directory_iterator(day.path())) {
      ++outputs;
      const std::string path = file.path().string();
      const auto decoded = sismova::testing::ReadMseedFile(path);
      Require(decoded.Clean(), "output does not decode cleanly:", path + " " + decoded.error);
      Require(!decoded.records.empty(), "output holds no record:", path);
      const std::string& channel = decoded.records[0].channel;
      const char* letter = std::strchr("ZNE", channel.empty() ? '?' : channel.back());
      Require(letter != nullptr, "unexpected channel:", channel);
      const int component = static_cast<int>(letter - "ZNE");
      Require(decoded.samples == sismova::testing::RawSamples(data, size, component),
              "decoded samples differ from the input:", path);
    }
  }
  if (result == sismova::FileOutcome::kConverted) {
    Require(outputs == 3, "a converted file did not give three outputs");
  } else {
    Require(result == sismova::FileOutcome::kInvalidFormat, "unexpected result",
            std::to_string(static_cast<int>(result)));
    Require(outputs == 0, "a refused file left outputs");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Harness& h = TheHarness();
  std::filesystem::remove_all(h.destination);
  Require(::mkdir(h.destination.c_str(), 0777) == 0, "cannot create", h.destination);
  std::FILE* file = std::fopen(h.input.c_str(), "wb");
  Require(file != nullptr, "cannot create", h.input);
  Require(size == 0 || std::fwrite(data, 1, size, file) == size, "cannot write", h.input);
  Require(std::fclose(file) == 0, "cannot write", h.input);

  CountingSink sink;
  const sismova::FileOutcome result = sismova::ConvertFile(h.workspace, sink);
  // A file that converts says only what an incomplete last sample group left out, if anything.
  const bool bCut = size > sismova::kRecorderHeaderSize &&
                    (size - sismova::kRecorderHeaderSize) % sismova::kSampleGroupSize != 0;
  Require(
      result == sismova::FileOutcome::kConverted
          ? sink.count == (bCut ? 1 : 0) && (!bCut || sink.lastIcon == sismova::MessageIcon::Note)
          : sink.count == 1 && sink.last == "Invalid Format!",
      "unexpected messages", sink.last);
  CheckOutputs(h, result, data, size);
  return 0;
}
