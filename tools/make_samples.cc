// Writes synthetic recorder files into a folder, for the README's example and the benchmarks;
// --help says how.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "tools/recorder_synth.h"

namespace {

using sismova::synth::RecorderHeader;

bool WriteRecorder(const std::string& path, const RecorderHeader& header, std::size_t count,
                   std::uint32_t seed) {
  auto bytes = sismova::synth::BuildRecorderFile(header, sismova::synth::TypicalNoise(count, seed),
                                                 sismova::synth::TypicalNoise(count, seed + 1),
                                                 sismova::synth::TypicalNoise(count, seed + 2));
  if (!sismova::synth::WriteFileBytes(path, bytes)) {
    std::fprintf(stderr, "sismova-make-samples: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

constexpr const char* kHelp =
    R"(Usage: sismova-make-samples FOLDER [--files N [--seconds S] [--rate R]]
  or:  sismova-make-samples FOLDER --max-size

Writes synthetic recorder files into FOLDER, which is made when missing.

  (no option)      a small sample tree: three stations, one of them in a
                   subfolder, and a file that is not a recorder file
  --files N        N files of S seconds at R samples per second instead
  --seconds S      length of each of those files (default 600)
  --rate R         their samples per second, 1 to 32767 (default 100)
  --max-size       one file of the largest size the converter takes
  --help           this help
  --version        the program's version

Exit status: 0 when every file was written, 1 when one could not be, 2 for bad
usage.
)";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "sismova-make-samples: %s\nRun with --help for more information.\n",
               problem.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  long files = 0, seconds = 600, rate = 100;
  bool maxSize = false;
  constexpr long kMost = std::numeric_limits<long>::max();
  bool bOperandsOnly = false;  // after "--", a FOLDER may begin with "-"
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // A positive whole number follows.
    auto value = [&](long& out, long most) {
      if (i + 1 >= argc) return false;
      char* end = nullptr;
      out = std::strtol(argv[++i], &end, 10);
      return *argv[i] != '\0' && *end == '\0' && out > 0 && out <= most;
    };
    if (bOperandsOnly || argument.empty() || argument[0] != '-' || argument == "-") {
      if (!folder.empty()) return Usage("one FOLDER only, not also " + argument);
      folder = argument;
    } else if (argument == "--") {
      bOperandsOnly = true;
    } else if (argument == "--help" || argument == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (argument == "--version") {
      std::printf("sismova-make-samples %s\n", SISMOVA_VERSION);
      return 0;
    } else if (argument == "--files") {
      if (!value(files, kMost)) return Usage("--files takes a count of at least 1");
    } else if (argument == "--seconds") {
      if (!value(seconds, kMost)) return Usage("--seconds takes a length of at least 1");
    } else if (argument == "--rate") {
      if (!value(rate, 32767)) return Usage("--rate takes a rate from 1 to 32767");
    } else if (argument == "--max-size") {
      maxSize = true;
    } else {
      return Usage("unknown option " + argument);
    }
  }
  if (folder.empty()) return Usage("FOLDER is required");
  std::error_code error;
  std::filesystem::create_directories(folder, error);

  if (maxSize) {
    RecorderHeader header{"MAX", "010124", "000000", 100};
    return WriteRecorder(folder + "/MAX00001.R01", header, 1'200'000, 7) ? 0 : 1;
  }
  if (files > 0) {
    for (long f = 0; f < files; ++f) {
      char name[64], time[16];
      std::snprintf(name, sizeof name, "/F%06ld.R01", f);
      std::snprintf(time, sizeof time, "%02ld%02ld%02ld", (f / 3600) % 24, (f / 60) % 60, f % 60);
      RecorderHeader header{"BAT", "150326", time, static_cast<std::uint16_t>(rate)};
      std::size_t count = static_cast<std::size_t>(seconds * rate);
      if (!WriteRecorder(folder + name, header, count, static_cast<std::uint32_t>(f * 3))) return 1;
    }
    return 0;
  }

  // The sample tree: two stations in the top folder, a third in a subfolder, and a file that is
  // not a recorder file by its name.
  std::filesystem::create_directories(folder + "/day2", error);
  bool ok =
      WriteRecorder(folder + "/X0001143.R01", {"ABC", "290805", "092615", 100}, 60000, 1) &&
      WriteRecorder(folder + "/X0001144.R02", {"DEF", "290805", "101500", 100}, 30000, 4) &&
      WriteRecorder(folder + "/day2/Y0000001.r01", {"GHI", "300805", "000000", 200}, 24000, 7);
  std::FILE* note = std::fopen((folder + "/notes.txt").c_str(), "w");
  if (note) {
    std::fputs("Not a recorder file: the converter leaves it alone.\n", note);
    std::fclose(note);
  }
  return ok ? 0 : 1;
}
