// Writes synthetic recorder files into a folder, for the README's example and the benchmarks;
// --help says how.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "conversion/workspace.h"
#include "tools/recorder_synth.h"

namespace {

using sismova::synth::RecorderHeader;

// The three series use `seed`, `seed + 1` and `seed + 2`, so callers move the seed by 3 from file
// to file: 1, 4, 7 in the sample tree and f * 3 in the --files loop. On failure it reports the
// path itself and leaves the exit status to main.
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
    R"(Usage: sismova-make-samples FOLDER [OPTIONS]
  or:  sismova-make-samples FOLDER --max-size

Writes synthetic recorder files into FOLDER, which is made when missing.

  (no option)      a small sample tree: three stations, one of them in a
                   subfolder, and a file that is not a recorder file
  --files N        N recordings of S seconds at R samples per second instead,
                   F000000.R01 onwards, from 15 March 2026 00:00:00 UTC, each
                   starting where the one before ended
  --seconds S      length of each recording (default 600; without --files,
                   one recording); S times R may be at most 1200000 samples,
                   the largest recording the converter takes
  --rate R         samples per second, 1 to 32767 (default 100)
  --gap SECONDS    time left between one recording and the next; negative,
                   the next one starts that much before the previous ended
  --station CODE   the station code of those recordings, 1 to 5 letters or
                   digits (default BAT)
  --max-size       one file of the largest size the converter takes
  --help           this help
  --version        the program's version

S and SECONDS may have decimals. A recorder header holds its start time in
whole seconds: a start that falls between two is written as the second before,
so that a recording whose length (with the gap) is not whole seconds overlaps
the one before it by the part cut off; the times to come are not moved by it.

Exit status: 0 when every file was written, 1 when one could not be, 2 for bad
usage.
)";

// The header's date (DDMMYY) and time (HHMMSS) of `seconds` since 1970.
void HeaderTime(std::int64_t seconds, std::string& date, std::string& time) {
  using namespace std::chrono;
  // Integer division splits the time at midnight, which holds for times from 1970 on. For
  // 1773532800 it gives 20527 days and a rest of 0, written as "150326" and "000000".
  const std::int64_t days = seconds / 86'400, rest = seconds % 86'400;
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  char text[16];
  std::snprintf(text, sizeof text, "%02u%02u%02d", static_cast<unsigned>(ymd.day()),
                static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()) % 100);
  date = text;
  std::snprintf(text, sizeof text, "%02d%02d%02d", static_cast<int>(rest / 3600),
                static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  time = text;
}

// Returns the exit status for bad usage, so that main can report a problem and leave in one
// statement.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "sismova-make-samples: %s\nRun with --help for more information.\n",
               problem.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  long files = 0, rate = 100;
  double seconds = 600, gap = 0;
  std::string station = "BAT";
  bool maxSize = false, lengthGiven = false, gapGiven = false;
  constexpr long kMost = std::numeric_limits<long>::max();
  bool operandsOnly = false;  // after "--", a FOLDER may begin with "-"
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // A positive whole number follows.
    auto value = [&](long& out, long most) {
      if (i + 1 >= argc) return false;
      char* end = nullptr;
      out = std::strtol(argv[++i], &end, 10);
      // The whole argument must be the number: "12x" stops short of the terminating null. An empty
      // string needs the first test, because there `end` points at the null without a digit read.
      return *argv[i] != '\0' && *end == '\0' && out > 0 && out <= most;
    };
    // A number, which may have decimals and a sign.
    auto decimal = [&](double& out) {
      if (i + 1 >= argc) return false;
      char* end = nullptr;
      out = std::strtod(argv[++i], &end);
      // strtod also reads "inf" and "nan" as numbers; isfinite turns them down.
      return *argv[i] != '\0' && *end == '\0' && std::isfinite(out);
    };
    if (operandsOnly || argument.empty() || argument[0] != '-' || argument == "-") {
      if (!folder.empty()) return Usage("one FOLDER only, not also " + argument);
      folder = argument;
    } else if (argument == "--") {
      operandsOnly = true;
    } else if (argument == "--help" || argument == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (argument == "--version") {
      std::printf("sismova-make-samples %s\n", SISMOVA_VERSION);
      return 0;
    } else if (argument == "--files") {
      if (!value(files, kMost)) return Usage("--files takes a count of at least 1");
    } else if (argument == "--seconds") {
      if (!decimal(seconds) || seconds <= 0) return Usage("--seconds takes a length above 0");
      lengthGiven = true;
    } else if (argument == "--gap") {
      if (!decimal(gap)) return Usage("--gap takes a number of seconds");
      gapGiven = true;
    } else if (argument == "--station") {
      // A missing code becomes an empty string, so the check below refuses it together with codes
      // that are too long.
      station = i + 1 < argc ? argv[++i] : "";
      bool ok = !station.empty() && station.size() <= 5;
      for (char c : station) ok &= (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (!ok) return Usage("--station takes 1 to 5 capital letters or digits");
    } else if (argument == "--rate") {
      if (!value(rate, 32767)) return Usage("--rate takes a rate from 1 to 32767");
    } else if (argument == "--max-size") {
      maxSize = true;
    } else {
      return Usage("unknown option " + argument);
    }
  }
  // The checks that involve several options wait until all arguments are read, because --gap may
  // come before --files.
  if (folder.empty()) return Usage("FOLDER is required");
  // Zero files selects the sample tree, so a length given alone has to ask for one recording.
  if (lengthGiven && files == 0) files = 1;
  if (gapGiven && files < 2) return Usage("--gap needs --files 2 or more");
  // Refused before anything is written: more samples than the converter takes, or an overlap
  // that would start a recording before the one before it.
  const double samples = std::round(seconds * static_cast<double>(rate));
  // Compared as a double, before the cast below, so that a huge length is refused while it is
  // still representable. A length of 0.001 s at 100 per second is 0.1, rounds to 0 and is refused
  // too. With no files asked for, `seconds` is still 600, which the cast can hold at any accepted
  // rate.
  if (files > 0 && (samples < 1 || samples > static_cast<double>(sismova::kMaxSamples))) {
    return Usage("a recording of S seconds at R samples per second holds 1 to " +
                 std::to_string(sismova::kMaxSamples) +
                 " samples, the most the converter takes: at " + std::to_string(rate) +
                 " per second, S is at most " +
                 std::to_string(sismova::kMaxSamples / static_cast<std::size_t>(rate)));
  }
  const auto count = static_cast<std::int64_t>(samples);
  constexpr std::int64_t kMicros = 1'000'000;
  const auto gapMicros = static_cast<std::int64_t>(std::llround(gap * kMicros));
  // Recording length in microseconds: 60 s at 100 per second is 6000 * 1000000 / 100 = 60000000. A
  // gap of -60 is therefore refused, while -59.9 passes and still starts each recording after the
  // one before.
  if (gapGiven && gapMicros <= -(count * kMicros / rate)) {
    return Usage("--gap must be more than minus a recording's length");
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);

  // Tested before --files, so when both are given only the one large file is written, with its own
  // fixed station and rate.
  if (maxSize) {
    RecorderHeader header{"MAX", "010124", "000000", 100};
    return WriteRecorder(folder + "/MAX00001.R01", header, 1'200'000, 7) ? 0 : 1;
  }
  if (files > 0) {
    // 15 March 2026, 00:00:00 UTC; each start reckoned from it whole, never summed up.
    constexpr std::int64_t kFirstStart = 1'773'532'800;
    for (long f = 0; f < files; ++f) {
      // Microseconds from the first start. With 60 s recordings and a gap of -1.5, file 1 is at
      // 60000000 - 1500000 = 58500000 and file 2 at 117000000. Multiplying before dividing keeps
      // the rounding below one microsecond for each file, and it does not add up from file to
      // file.
      const std::int64_t offset = f * count * kMicros / rate + f * gapMicros;
      RecorderHeader header{station, "", "", static_cast<std::uint16_t>(rate)};
      // The gap check keeps the offset from going below zero, so this division rounds down:
      // 58500000 becomes 58 seconds.
      HeaderTime(kFirstStart + offset / kMicros, header.date, header.time);
      char name[64];
      // Six padded digits keep the names in time order when sorted, up to a million files.
      std::snprintf(name, sizeof name, "/F%06ld.R01", f);
      if (!WriteRecorder(folder + name, header, static_cast<std::size_t>(count),
                         static_cast<std::uint32_t>(f * 3))) {
        return 1;
      }
    }
    return 0;
  }

  // The sample tree: two stations in the top folder, a third in a subfolder, and a file that is
  // not a recorder file by its name.
  std::filesystem::create_directories(folder + "/day2", error);
  // The chain stops at the first file that fails. At their rates the recordings last 600, 300 and
  // 120 seconds.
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
