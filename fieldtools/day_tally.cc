#include "fieldtools/day_tally.h"

#include <algorithm>
#include <atomic>

#include "conversion/recorder_file.h"
#include "conversion/utc_time.h"

namespace sismova::fieldtools {

namespace {

// Time of sample `index`, rounded down to the microsecond, as the availability reckons it.
std::int64_t SampleMicros(std::int64_t startMicros, std::int64_t index, std::int32_t rate) {
  return startMicros + index * kMicrosPerSecond / rate;
}

// The index of the first sample at or after the midnight that begins `day`: the archive's split.
std::int64_t FirstSampleOfDay(std::int64_t startMicros, std::int32_t rate, std::int64_t day) {
  constexpr std::int64_t kMicrosPerTick = kMicrosPerSecond / kTicksPerSecond;
  return FirstSampleAtOrAfter(startMicros / kMicrosPerTick, rate,
                              day * (kMicrosPerDay / kMicrosPerTick));
}

}  // namespace

std::vector<DayShare> DaySharesOf(const StreamRecording& r) {
  std::vector<DayShare> shares;
  if (r.samples <= 0 || r.sampleRate <= 0) return shares;
  const std::int64_t lastDay = DayOf(SampleMicros(r.startMicros, r.samples - 1, r.sampleRate));
  for (std::int64_t day = DayOf(r.startMicros); day <= lastDay; ++day) {
    const std::int64_t from = FirstSampleOfDay(r.startMicros, r.sampleRate, day);
    const std::int64_t to =
        day == lastDay ? r.samples : FirstSampleOfDay(r.startMicros, r.sampleRate, day + 1);
    if (to > from) shares.push_back({day, from, to - from});
  }
  return shares;
}

std::string FamilyOf(const StreamRecording& r) {
  return r.network + "." + r.station + "." + r.location + "." +
         r.channel.substr(0, r.channel.empty() ? 0 : r.channel.size() - 1);
}

struct DayTally::Day {
  std::mutex mutex;
  // The counts of each component while the day is open; null once closed.
  std::unique_ptr<DaySampleCounter[]> counters;
  std::atomic<std::size_t> bytes{0};  // the memory they take
  bool spoiled = false;  // a file came after it closed, or its samples could not be counted
  SampleStatistics statistics[kComponentCount];  // once closed
  std::vector<std::string> paths;                // the files counted; sorted once closed
  std::uint64_t lastUse = 0;
};

DayTally::DayTally(std::size_t openDaysAtMost) : openDaysAtMost_(openDaysAtMost) {}
DayTally::~DayTally() = default;

std::shared_ptr<DayTally::Day> DayTally::OpenDay(const std::string& key) {
  std::shared_ptr<Day>& day = days_[key];
  if (!day) {
    // The days used longest ago make room.
    for (;;) {
      std::size_t bytes = 0;
      for (const Day* open : open_) bytes += open->bytes.load(std::memory_order_relaxed);
      if (open_.empty() || (open_.size() < openDaysAtMost_ && bytes < kOpenBytesAtMost)) break;
      const auto oldest =
          std::min_element(open_.begin(), open_.end(),
                           [](const Day* a, const Day* b) { return a->lastUse < b->lastUse; });
      Day* closing = *oldest;
      open_.erase(oldest);
      CloseDay(*closing);
    }
    day = std::make_shared<Day>();
    day->counters = std::make_unique<DaySampleCounter[]>(kComponentCount);
    open_.push_back(day.get());
  }
  day->lastUse = ++uses_;
  return day;
}

void DayTally::CloseDay(Day& day) {
  std::lock_guard lock(day.mutex);
  for (std::size_t c = 0; c < kComponentCount; ++c) day.statistics[c] = day.counters[c].Take();
  day.counters.reset();
  day.bytes = 0;
  std::sort(day.paths.begin(), day.paths.end());
}

void DayTally::Count(const ConversionWorkspace& workspace,
                     const std::vector<StreamRecording>& streams,
                     const std::int32_t* const* samples) {
  if (streams.size() != kComponentCount) return;
  const std::string family = FamilyOf(streams.front());
  // Decoded a stretch at a time, when the conversion kept no decoded copy.
  constexpr std::int32_t kStretch = 4096;
  thread_local std::vector<std::int32_t> stretch(kStretch);
  for (const DayShare& share : DaySharesOf(streams.front())) {
    std::shared_ptr<Day> day;
    {
      std::lock_guard lock(mutex_);
      day = OpenDay(family + " " + std::to_string(share.day));
    }
    std::lock_guard lock(day->mutex);
    if (!day->counters) {
      day->spoiled = true;
      continue;
    }
    for (std::size_t c = 0; c < kComponentCount && !day->spoiled; ++c) {
      DaySampleCounter& counter = day->counters[c];
      if (samples) {
        day->spoiled =
            !counter.Add(samples[c] + share.first, static_cast<std::size_t>(share.count));
        continue;
      }
      for (std::int64_t at = 0; at < share.count && !day->spoiled; at += kStretch) {
        const auto n =
            static_cast<std::int32_t>(std::min<std::int64_t>(kStretch, share.count - at));
        DecodeSamples(workspace, static_cast<std::uint8_t>(c),
                      static_cast<std::int32_t>(share.first + at), n, stretch.data());
        day->spoiled = !counter.Add(stretch.data(), static_cast<std::size_t>(n));
      }
    }
    day->paths.push_back(workspace.szFilePath);
    std::size_t bytes = 0;
    for (std::size_t c = 0; c < kComponentCount; ++c) bytes += day->counters[c].Bytes();
    day->bytes = bytes;
  }
}

void DayTally::Close() {
  std::lock_guard lock(mutex_);
  for (Day* day : open_) CloseDay(*day);
  open_.clear();
}

const SampleStatistics* DayTally::Counted(const std::string& family, std::int64_t day,
                                          int component,
                                          const std::vector<std::string>& paths) const {
  std::lock_guard lock(mutex_);
  const auto found = days_.find(family + " " + std::to_string(day));
  if (found == days_.end() || component < 0 || component >= static_cast<int>(kComponentCount)) {
    return nullptr;
  }
  const Day& counted = *found->second;
  if (counted.counters || counted.spoiled || counted.paths != paths) return nullptr;
  return &counted.statistics[component];
}

}  // namespace sismova::fieldtools
