// Writes one day of recorder files for the archive benchmark: N files of S seconds at R samples
// per second, each starting where the one before ends, from 00:00:00 on 29 August 2005; files past
// midnight take the next days' dates, so that a month is N = 30 * 86400 / S.
//
//   sismova-bench-make-day FOLDER [--files N] [--seconds S] [--rate R]   (default 144, 600, 100)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/recorder_synth.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: sismova-bench-make-day FOLDER [--files N] [--seconds S] [--rate R]\n");
    return 2;
  }
  long files = 144, seconds = 600, rate = 100;
  for (int i = 2; i + 1 < argc; i += 2) {
    long& value = !std::strcmp(argv[i], "--files")     ? files
                  : !std::strcmp(argv[i], "--seconds") ? seconds
                                                       : rate;
    value = std::atol(argv[i + 1]);
  }
  const std::string folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::size_t count = static_cast<std::size_t>(seconds * rate);
  for (long f = 0; f < files; ++f) {
    const long start = f * seconds;
    char name[64], date[40], time[16];
    std::snprintf(name, sizeof name, "/D%06ld.R01", f);
    // 29 August 2005 plus whole days, month by month (the year ends long after a month's run).
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int day = 29 + static_cast<int>(start / 86'400), month = 8, year = 2005;
    while (day > kDays[month - 1]) {
      day -= kDays[month - 1];
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
    std::snprintf(date, sizeof date, "%02d%02d%02d", day, month, year % 100);
    std::snprintf(time, sizeof time, "%02ld%02ld%02ld", start / 3600 % 24, start / 60 % 60,
                  start % 60);
    const sismova::synth::RecorderHeader header{"DAY", date, time,
                                                static_cast<std::uint16_t>(rate)};
    const auto seed = static_cast<std::uint32_t>(3 * f);
    if (!sismova::synth::WriteFileBytes(
            folder + name,
            sismova::synth::BuildRecorderFile(header, sismova::synth::TypicalNoise(count, seed),
                                              sismova::synth::TypicalNoise(count, seed + 1),
                                              sismova::synth::TypicalNoise(count, seed + 2)))) {
      std::fprintf(stderr, "sismova-bench-make-day: cannot write %s%s\n", folder.c_str(), name);
      return 1;
    }
  }
  return 0;
}
