// Recordings for the availability's tests: times of day, a stream's recording, and three
// recordings about a leap day.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fieldtools/availability.h"
#include "mseed/utc_time.h"

namespace sismova::fieldtools::availability_cases {

inline constexpr std::int64_t kSecond = kMicrosPerSecond;
inline constexpr std::int64_t kHour = 3'600 * kSecond;

// Microseconds since 1970 of a day of a year and a time of day.
inline std::int64_t At(int year, int dayOfYear, int hour, int minute = 0, int second = 0) {
  return ToTicks({year, dayOfYear, hour, minute, second}) * (kMicrosPerSecond / kTicksPerSecond);
}

inline StreamRecording Recording(const std::string& path, std::int64_t start, std::int64_t seconds,
                                 std::int32_t rate = 100, const std::string& channel = "HHZ") {
  return {"XY", "ABC", "", channel, start, rate, seconds * rate, path, {}};
}

// Three recordings about a leap day: a gap of an hour and an overlap inside the second.
inline std::vector<StreamRecording> LeapDay() {
  StreamRecording a = Recording("a", At(2024, 59, 23), 13 * 3600);  // 28 Feb 23:00, 13 h
  a.clippedByDay[At(2024, 60, 0) / kMicrosPerDay] = 5;
  return {a, Recording("b", At(2024, 60, 13), 12 * 3600),  // 29 Feb 13:00 to 1 March 01:00
          Recording("c", At(2024, 60, 20), 1800)};         // inside "b"
}

}  // namespace sismova::fieldtools::availability_cases
