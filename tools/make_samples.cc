// Writes synthetic recorder files into a folder, for the README's example and the benchmarks.
//
//   sismova-make-samples FOLDER                 a small sample tree (three stations, a subfolder)
//   sismova-make-samples FOLDER --files N [--seconds S] [--rate R]
//                                               N files of S seconds at R samples per second
//   sismova-make-samples FOLDER --max-size      one file of the largest convertible size
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

int Usage() {
  std::fprintf(stderr,
               "usage: sismova-make-samples FOLDER [--files N [--seconds S] [--rate R] | "
               "--max-size]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string folder = argv[1];
  long files = 0, seconds = 600, rate = 100;
  bool maxSize = false;
  for (int i = 2; i < argc; ++i) {
    auto value = [&](long& out) { return i + 1 < argc && (out = std::atol(argv[++i])) > 0; };
    if (!std::strcmp(argv[i], "--files")) {
      if (!value(files)) return Usage();
    } else if (!std::strcmp(argv[i], "--seconds")) {
      if (!value(seconds)) return Usage();
    } else if (!std::strcmp(argv[i], "--rate")) {
      if (!value(rate) || rate > 32767) return Usage();
    } else if (!std::strcmp(argv[i], "--max-size")) {
      maxSize = true;
    } else {
      return Usage();
    }
  }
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
