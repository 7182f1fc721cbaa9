// Any bytes as the content of a recorder file, through ConvertFile into a temporary destination.
// A crash, a sanitizer report, an escaping file error or a broken output ends the run: a refused
// file must leave nothing behind, and a converted one must decode with libmseed to exactly the
// samples the workspace decoded, in records that libmseed reads without a warning.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "conversion/convert_file.h"
#include "tests/support/mseed_reader.h"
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
  }
  int count = 0;
  std::string last;
};

struct Harness {
  Harness() {
    CountingSink sink;
    Require(sismova::AllocateWorkspace(workspace, sink), "cannot allocate the workspace");
    Require(sismova::SetFilePath(workspace, input), "input path too long", input);
    std::snprintf(workspace.szDestination, sizeof workspace.szDestination, "%s",
                  destination.c_str());
    std::memcpy(workspace.szNetworkCode, "XY", 2);
    std::strcpy(workspace.szChannelId, "HH");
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

void CheckOutputs(const Harness& h, std::uint8_t result) {
  const std::int32_t* components[3] = {h.workspace.pSamplesZ.get(), h.workspace.pSamplesN.get(),
                                       h.workspace.pSamplesE.get()};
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
      const std::int32_t* expected = components[letter - "ZNE"];
      Require(decoded.samples.size() == static_cast<std::size_t>(h.workspace.nSampleCount) &&
                  std::equal(decoded.samples.begin(), decoded.samples.end(), expected),
              "decoded samples differ from the input:", path);
    }
  }
  if (result == sismova::kConverted) {
    Require(outputs == 3, "a converted file did not give three outputs");
  } else {
    Require(result == sismova::kInvalidFormat, "unexpected result",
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
  const sismova::ConvertResult result = sismova::ConvertFile(h.workspace, sink);
  Require(result == sismova::kConverted ? sink.count == 0
                                        : sink.count == 1 && sink.last == "Invalid Format!",
          "unexpected messages", sink.last);
  CheckOutputs(h, result);
  return 0;
}
