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
  // The counts of each component while the day is open; null once closed, or when the day was
  // never counted.
  std::unique_ptr<DaySampleCounter[]> counters;
  std::atomic<std::size_t> bytes{0};  // the memory they take
  bool late = false;    // a file came after the day closed, or the tally had stopped counting
  bool failed = false;  // samples that could not be counted
  SampleStatistics statistics[kComponentCount];  // once closed
  std::vector<std::string> paths;                // the files counted; sorted once closed
  std::uint64_t lastUse = 0;
};

DayTally::DayTally(std::size_t openDaysAtMost) : openDaysAtMost_(openDaysAtMost) {}
DayTally::~DayTally() = default;

std::shared_ptr<DayTally::Day> DayTally::OpenDay(const std::string& key) {
  std::shared_ptr<Day>& day = days_[key];
  if (day) {
    if (!day->counters && !day->late) {
      day->late = true;
      // Files met out of time order, beyond what the open days absorb: counting more days as
      // they come would mostly be done again at the end.
      if (++lateDays_ >= kLateDaysAtMost) counting_ = false;
    }
  } else {
    day = std::make_shared<Day>();
    if (!counting_) {
      day->late = true;
    } else {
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
      // A closed day's counts, cleared, already cover the values the next day will most likely
      // meet: taken again, they need neither growing nor fresh pages.
      if (spare_.empty()) {
        day->counters = std::make_unique<DaySampleCounter[]>(kComponentCount);
      } else {
        day->counters = std::move(spare_.back());
        spare_.pop_back();
      }
      open_.push_back(day.get());
    }
  }
  day->lastUse = ++uses_;
  return day;
}

void DayTally::CloseDay(Day& day) {
  std::lock_guard lock(day.mutex);
  for (std::size_t c = 0; c < kComponentCount; ++c) day.statistics[c] = day.counters[c].Take();
  spare_.push_back(std::move(day.counters));
  day.bytes = 0;
  std::sort(day.paths.begin(), day.paths.end());
}

void DayTally::Count(const ConversionWorkspace& workspace,
                     const std::vector<StreamRecording>& streams,
                     const std::int32_t* const* samples) {
  if (streams.size() != kComponentCount) return;
  const std::string family = FamilyOf(streams.front());
  for (const DayShare& share : DaySharesOf(streams.front())) {
    std::shared_ptr<Day> day;
    {
      std::lock_guard lock(mutex_);
      day = OpenDay(family + " " + std::to_string(share.day));
    }
    std::lock_guard lock(day->mutex);
    // A day closed meanwhile to make room is late too (OpenDay says so when it meets it next).
    if (!day->counters || day->failed) continue;
    const auto count = static_cast<std::size_t>(share.count);
    if (samples) {
      for (std::size_t c = 0; c < kComponentCount && !day->failed; ++c) {
        day->failed = !day->counters[c].Add(samples[c] + share.first, count);
      }
    } else {
      day->failed = !DaySampleCounter::AddGroups(
          day->counters.get(), SampleGroupReader(workspace, static_cast<std::int32_t>(share.first)),
          count);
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
  spare_.clear();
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
  if (counted.counters || counted.late || counted.failed || counted.paths != paths) {
    return nullptr;
  }
  return &counted.statistics[component];
}

}  // namespace sismova::fieldtools
