#include "fieldtools/day_tally.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "conversion/workspace.h"
#include "mseed/utc_time.h"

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

// A station-day's counting. Guarded by the tally's mutex, but for the counts a file in progress
// counts into: its own thread's, which stay where they are while the day is in use.
struct DayTally::Day {
  bool open = false;
  // While the day is open, the counts of each component by each thread that counted it: every
  // worker counts into its own, which stay in its processor's caches, and they are added
  // together when the day closes.
  std::vector<std::pair<std::size_t, std::unique_ptr<DaySampleCounter[]>>> counters;
  std::size_t bytes = 0;  // the memory they take
  std::size_t users = 0;  // files being counted into the day: it stays open meanwhile
  bool late = false;      // a file came after the day closed, or the tally had stopped counting
  bool failed = false;    // samples that could not be counted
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

DayTally::DayTally(std::string location, std::size_t openDaysAtMost)
    : location_(std::move(location)), openDaysAtMost_(openDaysAtMost) {}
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
      // The days used longest ago make room, when no file is being counted into them: the
      // workers' files in hand may keep a few more open for a while.
      for (;;) {
        std::size_t bytes = 0;
        for (const Day* open : open_) bytes += open->bytes;
        if (open_.size() < openDaysAtMost_ && bytes < kOpenBytesAtMost) break;
        auto oldest = open_.end();
        for (auto it = open_.begin(); it != open_.end(); ++it) {
          if ((*it)->users == 0 && (oldest == open_.end() || (*it)->lastUse < (*oldest)->lastUse))
            oldest = it;
        }
        if (oldest == open_.end()) break;
        Day* closing = *oldest;
        open_.erase(oldest);
        CloseDay(*closing);
      }
      day->open = true;
      open_.push_back(day.get());
    }
  }
  if (day->open && !day->CountersOf(slot)) {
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
  day->lastUse = ++uses_;
  return day;
}

void DayTally::CloseDay(Day& day) {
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

// One file's shares of the days it reaches, counted as its components are decoded, on the thread
// that decodes them, into that thread's counts of each day, with no lock: the days stay open
// until the file ends. A file that does not complete leaves its days to be read again: its counts
// are in them, in part.
class DayTally::File : public SampleObserver::FileSamples {
 public:
  struct Share {
    DayShare samples;
    std::shared_ptr<Day> day;
    DaySampleCounter* counters;  // the thread's, of each component
    bool failed = false;
  };
  File(DayTally& tally, std::vector<Share> shares) : tally_(tally), shares_(std::move(shares)) {}
  ~File() override { End(false); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  void Decoded(std::uint8_t component, std::int64_t first, const std::int32_t* samples,
               std::int64_t count, SampleExtremes within) override {
    if (component >= kComponentCount) return;
    for (Share& share : shares_) {
      const std::int64_t from = std::max(first, share.samples.first);
      const std::int64_t to = std::min(first + count, share.samples.first + share.samples.count);
      if (from >= to || share.failed) continue;
      share.failed = !share.counters[component].Add(samples + (from - first),
                                                    static_cast<std::size_t>(to - from), within);
    }
  }

  void Complete() override { End(true); }

 private:
  void End(bool complete) {
    if (ended_) return;
    ended_ = true;
    std::lock_guard lock(tally_.mutex_);
    for (const Share& share : shares_) {
      Day& day = *share.day;
      --day.users;
      day.failed |= share.failed || !complete;
      std::size_t bytes = 0;
      for (const auto& [owner, counts] : day.counters) {
        for (std::size_t c = 0; c < kComponentCount; ++c) bytes += counts[c].Bytes();
      }
      day.bytes = bytes;
    }
  }

  DayTally& tally_;
  std::vector<Share> shares_;
  bool ended_ = false;
};

std::unique_ptr<SampleObserver::FileSamples> DayTally::FileBegins(
    const ConversionWorkspace& workspace) {
  const StreamRecording stream = StreamOf(workspace, location_, 0);
  const std::string family = FamilyOf(stream);
  const std::size_t slot = ThreadSlot();
  std::vector<File::Share> shares;
  std::lock_guard lock(mutex_);
  for (const DayShare& share : DaySharesOf(stream)) {
    std::shared_ptr<Day> day = OpenDay(family + " " + std::to_string(share.day), slot);
    // A day not open is not counted now.
    if (!day->open) continue;
    ++day->users;
    day->paths.push_back(workspace.szFilePath);
    DaySampleCounter* counters = day->CountersOf(slot);
    shares.push_back({share, std::move(day), counters});
  }
  if (shares.empty()) return nullptr;
  return std::make_unique<File>(*this, std::move(shares));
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
