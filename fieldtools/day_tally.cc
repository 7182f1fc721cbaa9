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

namespace {

// A number for each thread that counts, from 0 on: the workers' own counts of a day.
std::size_t ThreadSlot() {
  static std::atomic<std::size_t> next{0};
  thread_local const std::size_t slot = next++;
  return slot;
}

}  // namespace

struct DayTally::Day {
  std::mutex mutex;
  bool open = false;
  // While the day is open, the counts of each component by each thread that counted it: every
  // worker counts into its own, which stay in its processor's caches, and they are added
  // together when the day closes.
  std::vector<std::pair<std::size_t, std::unique_ptr<DaySampleCounter[]>>> counters;
  std::atomic<std::size_t> bytes{0};  // the memory they take
  bool late = false;    // a file came after the day closed, or the tally had stopped counting
  bool failed = false;  // samples that could not be counted
  SampleStatistics statistics[kComponentCount];  // once closed
  std::vector<std::string> paths;                // the files counted; sorted once closed
  std::uint64_t lastUse = 0;

  DaySampleCounter* CountersOf(std::size_t slot) {
    for (auto& [owner, counts] : counters) {
      if (owner == slot) return counts.get();
    }
    return nullptr;
  }
};

DayTally::DayTally(std::size_t openDaysAtMost) : openDaysAtMost_(openDaysAtMost) {}
DayTally::~DayTally() = default;

std::shared_ptr<DayTally::Day> DayTally::OpenDay(const std::string& key, std::size_t slot) {
  std::shared_ptr<Day>& day = days_[key];
  if (day) {
    if (!day->open && !day->late) {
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
      day->open = true;
      open_.push_back(day.get());
    }
  }
  if (day->open) {
    std::lock_guard lock(day->mutex);
    if (!day->CountersOf(slot)) {
      // A closed day's counts, cleared, already cover the values the next day will most likely
      // meet: taken again, they need neither growing nor fresh pages.
      std::unique_ptr<DaySampleCounter[]> counts;
      if (spare_.empty()) {
        counts = std::make_unique<DaySampleCounter[]>(kComponentCount);
      } else {
        counts = std::move(spare_.back());
        spare_.pop_back();
      }
      day->counters.emplace_back(slot, std::move(counts));
    }
  }
  day->lastUse = ++uses_;
  return day;
}

void DayTally::CloseDay(Day& day) {
  std::lock_guard lock(day.mutex);
  day.open = false;
  if (!day.counters.empty()) {
    DaySampleCounter* all = day.counters.front().second.get();
    for (std::size_t t = 1; t < day.counters.size(); ++t) {
      for (std::size_t c = 0; c < kComponentCount; ++c) {
        if (!all[c].Merge(day.counters[t].second[c])) {
          day.failed = true;
          day.counters[t].second[c].Clear();
        }
      }
    }
    for (std::size_t c = 0; c < kComponentCount; ++c) day.statistics[c] = all[c].Take();
    for (auto& [slot, counts] : day.counters) spare_.push_back(std::move(counts));
    day.counters.clear();
  }
  day.bytes = 0;
  std::sort(day.paths.begin(), day.paths.end());
}

void DayTally::Count(const ConversionWorkspace& workspace,
                     const std::vector<StreamRecording>& streams,
                     const std::int32_t* const* samples) {
  if (streams.size() != kComponentCount) return;
  const std::string family = FamilyOf(streams.front());
  const std::size_t slot = ThreadSlot();
  for (const DayShare& share : DaySharesOf(streams.front())) {
    std::shared_ptr<Day> day;
    {
      std::lock_guard lock(mutex_);
      day = OpenDay(family + " " + std::to_string(share.day), slot);
    }
    std::lock_guard lock(day->mutex);
    // A day closed meanwhile to make room is late too (OpenDay says so when it meets it next).
    DaySampleCounter* counters = day->open ? day->CountersOf(slot) : nullptr;
    if (!counters || day->failed) continue;
    const auto count = static_cast<std::size_t>(share.count);
    if (samples) {
      for (std::size_t c = 0; c < kComponentCount && !day->failed; ++c) {
        day->failed = !counters[c].Add(samples[c] + share.first, count);
      }
    } else {
      day->failed = !DaySampleCounter::AddGroups(
          counters, SampleGroupReader(workspace, static_cast<std::int32_t>(share.first)), count);
    }
    day->paths.push_back(workspace.szFilePath);
    std::size_t bytes = 0;
    for (const auto& [owner, counts] : day->counters) {
      for (std::size_t c = 0; c < kComponentCount; ++c) bytes += counts[c].Bytes();
    }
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
  if (counted.open || counted.late || counted.failed || counted.paths != paths) {
    return nullptr;
  }
  return &counted.statistics[component];
}

}  // namespace sismova::fieldtools
