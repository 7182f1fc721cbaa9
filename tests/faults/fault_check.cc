// Checks the outputs of recorder files after a faulty batch: for each recorder file given, its
// three outputs (named from its header, found anywhere under DESTINATION) decode with libmseed,
// without a warning, as one trace each, holding exactly the file's samples. Prints how many
// .mseed files DESTINATION holds in all. With --present, a file none of whose outputs exists is
// passed over (it was never converted), and every .mseed file must be an output of a file given:
// after a stopped or abandoned run, whatever is there is whole.
//
//   sismova-fault-check [--present] DESTINATION [RECORDER_FILE ...]
// Exit status 0 when every file checks, 1 otherwise (each failure named on stderr).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/mseed_reader.h"
#include "tests/support/raw_samples.h"
#include "tests/support/temp_dir.h"

namespace {

// The network and channel the fault tests convert with.
constexpr const char* kNetwork = "XY";
constexpr const char* kChannel = "HH";

std::string Field(const std::string& bytes, std::size_t offset, std::size_t width) {
  return bytes.substr(offset, width);
}

// <station>_<network>_<YYMMDD>_<HHMMSS>, from a header of decimal digits.
std::string OutputStem(const std::string& bytes) {
  std::string station = Field(bytes, 8, 5);
  station.resize(std::min(station.size(), station.find_first_of(std::string(" \0", 2))));
  const std::string date = Field(bytes, 27, 6), time = Field(bytes, 34, 6);
  return station + "_" + kNetwork + "_" + date.substr(4, 2) + date.substr(2, 2) +
         date.substr(0, 2) + "_" + time;
}

}  // namespace

int main(int argc, char** argv) {
  const bool bPresentOnly = argc > 1 && std::string(argv[1]) == "--present";
  if (bPresentOnly) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: sismova-fault-check [--present] DESTINATION [RECORDER_FILE ...]\n");
    return 2;
  }
  std::map<std::string, std::string> outputs;  // file name -> path
  std::size_t nChecked = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
    if (entry.is_regular_file() && entry.path().extension() == ".mseed") {
      outputs[entry.path().filename().string()] = entry.path().string();
    }
  }
  int failures = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string bytes = sismova::testing::ReadFileText(argv[i]);
    if (bytes.size() < 137) {
      std::fprintf(stderr, "%s: not a recorder file\n", argv[i]);
      ++failures;
      continue;
    }
    if (bPresentOnly && std::none_of(std::begin("ZNE"), std::end("ZNE") - 1, [&](char letter) {
          return outputs.count(OutputStem(bytes) + "." + kChannel + letter + ".mseed") > 0;
        })) {
      continue;
    }
    for (int component = 0; component < 3; ++component) {
      const std::string name = OutputStem(bytes) + "." + kChannel + "ZNE"[component] + ".mseed";
      const auto found = outputs.find(name);
      if (found == outputs.end()) {
        std::fprintf(stderr, "%s: no output %s\n", argv[i], name.c_str());
        ++failures;
        continue;
      }
      ++nChecked;
      const auto decoded = sismova::testing::ReadMseedFile(found->second);
      const char* problem =
          !decoded.Clean()          ? "does not decode cleanly"
          : decoded.traceCount != 1 ? "is not one trace"
          : decoded.samples !=
                  sismova::testing::RawSamples(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               bytes.size(), component)
              ? "holds other samples"
              : nullptr;
      if (problem) {
        std::fprintf(stderr, "%s: %s %s %s\n", argv[i], found->second.c_str(), problem,
                     decoded.error.c_str());
        ++failures;
      }
    }
  }
  if (bPresentOnly && nChecked != outputs.size()) {
    std::fprintf(stderr, "%zu of %zu outputs belong to no recorder file given\n",
                 outputs.size() - nChecked, outputs.size());
    ++failures;
  }
  std::printf("%zu\n", outputs.size());
  return failures ? 1 : 0;
}
