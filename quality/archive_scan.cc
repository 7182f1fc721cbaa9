#include "quality/archive_scan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "archive/day_split.h"
#include "mseed/record_reader.h"
#include "mseed/utc_time.h"
#include "platform/directory_search.h"
#include "platform/file_system.h"

namespace sismova::quality {

namespace {

using fieldtools::DayHealth;
using fieldtools::DayOf;
using fieldtools::DaySampleCounter;
using fieldtools::kMicrosPerDay;
using fieldtools::kMicrosPerSecond;

constexpr std::int64_t kNoDay = std::numeric_limits<std::int64_t>::min() / 2;

// The stretches a record may extend, latest first: enough for a few stretches written over one
// another, and a bound on the work per record.
constexpr std::size_t kRecentStretches = 8;

// What a day file is read in at a time.
constexpr std::size_t kReadBlock = std::size_t{1} << 20;

bool AllDigits(const std::string& text, std::size_t length) {
  return text.size() == length &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// The entries of `folder` that are folders (`folders`) or files, by name, in name order.
bool List(const std::string& folder, bool folders, std::vector<std::string>& names,
          std::vector<std::string>& problems) {
  platform::DirectorySearch search;
  names.clear();
  if (!search.Open(folder)) {
    problems.push_back(folder + ": cannot be listed: " + platform::LastErrorText());
    return false;
  }
  platform::DirectoryEntry entry;
  while (search.Next(entry)) {
    if (entry.name == "." || entry.name == ".." || entry.isFolder != folders) continue;
    names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end());
  return true;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder + platform::kPathSeparator + name;
}

// The index of the first sample at or after `micros` of a record of `rate` from `start`.
std::int64_t FirstSampleFrom(std::int64_t start, std::int32_t rate, std::int64_t micros) {
  if (micros <= start) return 0;
  // Sample i's time start + i / rate is at or after `micros` from i = ceil((micros - start) rate
  // / 10^6) on.
  return ((micros - start) * rate + kMicrosPerSecond - 1) / kMicrosPerSecond;
}

// One record's place in the stream: its first sample's time, its rate and samples.
struct RecordStretch {
  std::int64_t start = 0;
  std::int32_t rate = 0;
  std::int64_t samples = 0;
};

// Reads the day files of one stream, its days' counts kept between them.
class StreamReader {
 public:
  StreamReader(const StreamFiles& stream, const DaySet& days, StreamFigures& figures)
      : stream_(stream), days_(days), figures_(figures) {}

  // Reads the day file of `day` at `path`; its figures are added when it is sound, else a line
  // says why it is left out.
  void Read(std::int64_t day, const std::string& path);
  // Closes the days still open.
  void Finish() {
    while (!open_.empty()) CloseDay(open_.begin()->first);
  }

 private:
  // The counts of `day` among `counts`, made when missing.
  DaySampleCounter& CounterOf(
      std::vector<std::pair<std::int64_t, std::unique_ptr<DaySampleCounter>>>& counts,
      std::int64_t day);
  void CloseDay(std::int64_t day);
  std::string ReadRecords(const std::string& path);
  void Keep(const std::string& path);
  std::unique_ptr<DaySampleCounter> Spare();

  const StreamFiles& stream_;
  const DaySet& days_;
  StreamFigures& figures_;
  // The days still counted, and below which every day is closed.
  std::vector<std::pair<std::int64_t, std::unique_ptr<DaySampleCounter>>> open_;
  std::int64_t closedBelow_ = kNoDay;
  std::vector<std::unique_ptr<DaySampleCounter>> spare_;
  // The day file being read: its bytes, and what it adds once it proves sound.
  // Made once for the stream and left uninitialised: each block is read into it before use.
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::vector<std::int32_t> samples_;
  std::vector<std::pair<std::int64_t, std::unique_ptr<DaySampleCounter>>> fileCounts_;
  std::map<std::int64_t, DayHealth> fileHealth_;
  std::vector<RecordStretch> fileStretches_;
};

std::unique_ptr<DaySampleCounter> StreamReader::Spare() {
  if (spare_.empty()) return std::make_unique<DaySampleCounter>();
  std::unique_ptr<DaySampleCounter> counter = std::move(spare_.back());
  spare_.pop_back();
  return counter;
}

DaySampleCounter& StreamReader::CounterOf(
    std::vector<std::pair<std::int64_t, std::unique_ptr<DaySampleCounter>>>& counts,
    std::int64_t day) {
  for (auto& [d, counter] : counts) {
    if (d == day) return *counter;
  }
  counts.emplace_back(day, Spare());
  std::sort(counts.begin(), counts.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [d, counter] : counts) {
    if (d == day) return *counter;
  }
  return *counts.front().second;  // never reached
}

void StreamReader::CloseDay(std::int64_t day) {
  for (auto at = open_.begin(); at != open_.end(); ++at) {
    if (at->first != day) continue;
    const fieldtools::SampleStatistics taken = at->second->Take();
    if (taken.count > 0) figures_.statistics[day] = taken;
    spare_.push_back(std::move(at->second));
    open_.erase(at);
    return;
  }
}

void StreamReader::Read(std::int64_t day, const std::string& path) {
  // The days two or more before this file's take nothing more from it.
  while (!open_.empty() && open_.front().first < day - 1) CloseDay(open_.front().first);
  closedBelow_ = std::max(closedBelow_, day - 1);
  for (auto& [d, counter] : fileCounts_) {
    if (!counter) continue;  // the day's own counts now
    counter->Clear();
    spare_.push_back(std::move(counter));
  }
  fileCounts_.clear();
  fileHealth_.clear();
  fileStretches_.clear();
  const std::string fault = ReadRecords(path);
  if (!fault.empty()) {
    figures_.faults.push_back(path + ": " + fault + "; the day file is left out");
    return;
  }
  Keep(path);
}

std::string StreamReader::ReadRecords(const std::string& path) {
  platform::InputFile file;
  if (!file.Open(path.c_str())) return "cannot be opened: " + platform::LastErrorText();
  const std::uint64_t length = file.Length();
  // The file a block at a time, each record whole in the block: a day file is tens of megabytes,
  // and the block stays in the caches from one file to the next.
  if (!bytes_) bytes_.reset(new std::uint8_t[kReadBlock + kMaxRecordLength]);
  std::uint64_t read = 0;    // bytes of the file read so far
  std::size_t held = 0;      // of them, in bytes_ from its start
  std::uint64_t heldAt = 0;  // the file offset of bytes_[0]
  const archive::ChannelCodes& codes = stream_.codes;
  mseed::RecordFacts facts;
  std::size_t number = 0;
  std::int64_t healthDay = kNoDay;
  DayHealth* dayHealth = nullptr;
  for (std::size_t at = 0; heldAt + at < length; at += facts.length) {
    ++number;
    // A whole record at `at`, or the rest of the file.
    if (held - at < kMaxRecordLength && read < length) {
      std::memmove(bytes_.get(), bytes_.get() + at, held - at);
      held -= at;
      heldAt += at;
      at = 0;
      const auto more =
          static_cast<std::size_t>(std::min<std::uint64_t>(kReadBlock, length - read));
      if (!file.ReadAt(read, bytes_.get() + held, more)) {
        return "cannot be read: " + platform::LastErrorText();
      }
      read += more;
      held += more;
    }
    const std::uint8_t* record = bytes_.get() + at;
    auto where = [&] {
      return "record " + std::to_string(number) + " at byte " + std::to_string(heldAt + at) + ": ";
    };
    std::string fault = mseed::ReadRecordFacts(record, held - at, facts);
    if (!fault.empty()) return where() + fault;
    if (facts.network != codes.network || facts.station != codes.station ||
        facts.location != codes.location || facts.channel != codes.channel) {
      return where() + "it is labelled " + facts.network + "." + facts.station + "." +
             facts.location + "." + facts.channel;
    }
    const std::int64_t start = facts.startMicroseconds;
    const std::int64_t firstDay = DayOf(start);
    if (firstDay != healthDay) {
      // Looked up when the day changes, not at every record.
      healthDay = firstDay;
      dayHealth = days_.Holds(firstDay) ? &fileHealth_[firstDay] : nullptr;
    }
    if (dayHealth) {
      DayHealth& health = *dayHealth;
      health.clockLocked += (facts.ioClockFlags & 0x20) != 0;
      health.suspectTimeTag += (facts.dataQualityFlags & 0x80) != 0;
      health.timingCorrection += facts.timeCorrection != 0;
      if (facts.timingQuality) {
        health.timingQualitySum += *facts.timingQuality;
        ++health.timingQualityRecords;
      }
    }
    if (facts.sampleCount == 0) continue;
    // The junctions between records are reckoned in whole samples per second, as the converter's.
    if (!(facts.rate >= 1) || facts.rate != std::floor(facts.rate) || facts.rate > 1e6) {
      return where() + "its sample rate " + std::to_string(facts.rate) +
             " is not a whole number of samples per second, which the metrics need";
    }
    const auto rate = static_cast<std::int32_t>(facts.rate);
    const std::int64_t count = facts.sampleCount;
    const std::int64_t lastDay = DayOf(start + (count - 1) * kMicrosPerSecond / rate);
    // Most records follow the one before: they lengthen its stretch here, and only the others are
    // sorted and joined when the file is kept.
    if (!fileStretches_.empty()) {
      RecordStretch& last = fileStretches_.back();
      const std::int64_t offset =
          start - fieldtools::EndMicros(last.start, last.samples, last.rate);
      if (last.rate == rate && 2 * std::llabs(offset) * rate <= kMicrosPerSecond) {
        last.samples += count;
      } else {
        fileStretches_.push_back({start, rate, count});
      }
    } else {
      fileStretches_.push_back({start, rate, count});
    }
    bool counted = false;
    for (std::int64_t d = firstDay; d <= lastDay; ++d) {
      if (!days_.Holds(d)) continue;
      if (d < closedBelow_) {
        return where() + "its samples of " + fieldtools::FormatDay(d) +
               " come after that day's were counted (it is filed more than a day after them)";
      }
      if (!counted) {
        fault = mseed::DecodeRecordSamples(record, facts, samples_);
        if (!fault.empty()) return where() + fault;
        counted = true;
      }
      const std::int64_t from = FirstSampleFrom(start, rate, d * kMicrosPerDay);
      const std::int64_t to =
          std::min(count, FirstSampleFrom(start, rate, (d + 1) * kMicrosPerDay));
      if (to <= from) continue;
      if (!CounterOf(fileCounts_, d)
               .Add(samples_.data() + from, static_cast<std::size_t>(to - from))) {
        return where() + "its samples cannot be counted: the metrics count 24-bit values only";
      }
    }
  }
  return {};
}

void StreamReader::Keep(const std::string& path) {
  for (auto& [day, counter] : fileCounts_) {
    // The usual case, a day's first file: its counts become the day's, with nothing to add up.
    const auto opened = std::find_if(open_.begin(), open_.end(),
                                     [day = day](const auto& d) { return d.first == day; });
    if (opened == open_.end()) {
      open_.emplace_back(day, std::move(counter));
      std::sort(open_.begin(), open_.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      continue;
    }
    DaySampleCounter& open = *opened->second;
    if (!open.Merge(*counter)) {
      figures_.faults.push_back(path + ": no memory for the counts of " +
                                fieldtools::FormatDay(day) + "; the day file is left out");
    }
  }
  for (const auto& [day, health] : fileHealth_) figures_.health[day].Add(health);
  std::stable_sort(
      fileStretches_.begin(), fileStretches_.end(),
      [](const RecordStretch& a, const RecordStretch& b) { return a.start < b.start; });
  std::vector<fieldtools::StreamRecording>& stretches = figures_.stretches;
  for (const RecordStretch& record : fileStretches_) {
    // The record extends a recent stretch it follows within half a sample period at the same
    // rate, as the availability joins recordings; a stretch of records that overlaps another (the
    // same times written twice) stays one stretch beside it.
    bool joined = false;
    const std::size_t recent = std::min<std::size_t>(stretches.size(), kRecentStretches);
    for (std::size_t k = stretches.size(); k > stretches.size() - recent && !joined; --k) {
      fieldtools::StreamRecording& stretch = stretches[k - 1];
      const std::int64_t offset =
          record.start -
          fieldtools::EndMicros(stretch.startMicros, stretch.samples, stretch.sampleRate);
      if (stretch.sampleRate == record.rate &&
          2 * std::llabs(offset) * record.rate <= kMicrosPerSecond) {
        stretch.samples += record.samples;
        joined = true;
      }
    }
    if (joined) continue;
    fieldtools::StreamRecording s;
    s.network = stream_.codes.network;
    s.station = stream_.codes.station;
    s.location = stream_.codes.location;
    s.channel = stream_.codes.channel;
    s.startMicros = record.start;
    s.sampleRate = record.rate;
    s.samples = record.samples;
    s.path = path;
    stretches.push_back(std::move(s));
  }
  ++figures_.filesRead;
}

}  // namespace

std::string StreamFiles::Name() const {
  return codes.network + "." + codes.station + "." + codes.location + "." + codes.channel;
}

bool ParseDayFileName(const std::string& name, archive::ChannelCodes& codes, std::int64_t& day) {
  const std::vector<std::string> parts = Split(name, '.');
  if (parts.size() != 7 || parts[4] != "D") return false;
  if (parts[0].empty() || parts[0].size() > 2 || parts[1].empty() || parts[1].size() > 5 ||
      parts[2].size() > 2 || parts[3].size() != 3) {
    return false;
  }
  if (!AllDigits(parts[5], 4) || !AllDigits(parts[6], 3)) return false;
  const int year = std::stoi(parts[5]);
  const int dayOfYear = std::stoi(parts[6]);
  if (year < 1900 || dayOfYear < 1 || dayOfYear > DaysInYear(year)) return false;
  codes = {parts[0], parts[1], parts[2], parts[3]};
  day = archive::TicksOf(year, dayOfYear, 0, 0, 0) / (86'400 * kTicksPerSecond);
  return true;
}

std::vector<StreamFiles> ListArchive(
    const std::string& archive, std::vector<std::string>& problems,
    const std::function<bool(const archive::ChannelCodes& codes)>& wanted) {
  std::map<std::string, StreamFiles> streams;
  std::vector<std::string> years, networks, stations, channels, files;
  if (!List(archive, true, years, problems)) return {};
  for (const std::string& year : years) {
    if (!AllDigits(year, 4)) continue;
    const std::string yearFolder = Join(archive, year);
    if (!List(yearFolder, true, networks, problems)) continue;
    for (const std::string& network : std::vector<std::string>(networks)) {
      const std::string networkFolder = Join(yearFolder, network);
      if (!List(networkFolder, true, stations, problems)) continue;
      for (const std::string& station : std::vector<std::string>(stations)) {
        if (wanted && !wanted({network, station, "", ""})) continue;
        const std::string stationFolder = Join(networkFolder, station);
        if (!List(stationFolder, true, channels, problems)) continue;
        for (const std::string& channel : std::vector<std::string>(channels)) {
          if (channel.size() != 5 || channel.substr(3) != ".D") continue;
          if (wanted && !wanted({network, station, "", channel.substr(0, 3)})) continue;
          const std::string channelFolder = Join(stationFolder, channel);
          if (!List(channelFolder, false, files, problems)) continue;
          for (const std::string& name : files) {
            archive::ChannelCodes codes;
            std::int64_t day = 0;
            // A file in the folder its name gives, and no other.
            if (!ParseDayFileName(name, codes, day) || codes.network != network ||
                codes.station != station || codes.channel != channel.substr(0, 3) ||
                name.substr(name.size() - 8, 4) != year) {
              continue;
            }
            StreamFiles& stream = streams[codes.network + "." + codes.station + "." +
                                          codes.location + "." + codes.channel];
            stream.codes = codes;
            stream.files[day] = Join(channelFolder, name);
          }
        }
      }
    }
  }
  std::vector<StreamFiles> list;
  for (auto& [name, stream] : streams) list.push_back(std::move(stream));
  return list;
}

DaySet DaySet::All() {
  DaySet all;
  all.Add(kNoDay, -kNoDay);
  return all;
}

void DaySet::Add(std::int64_t first, std::int64_t last) {
  if (last < first) return;
  ranges_.emplace_back(first, last);
  std::sort(ranges_.begin(), ranges_.end());
  std::vector<std::pair<std::int64_t, std::int64_t>> joined;
  for (const auto& range : ranges_) {
    if (!joined.empty() && range.first <= joined.back().second + 1) {
      joined.back().second = std::max(joined.back().second, range.second);
    } else {
      joined.push_back(range);
    }
  }
  ranges_ = std::move(joined);
}

bool DaySet::Holds(std::int64_t day) const {
  for (const auto& [first, last] : ranges_) {
    if (first <= day && day <= last) return true;
  }
  return false;
}

bool DaySet::NeedsFile(const std::map<std::int64_t, std::string>& files, std::int64_t day) const {
  if (Holds(day) || Holds(day + 1)) return true;
  // The next file after a day held: any held day from the file before this one on.
  const auto here = files.find(day);
  const std::int64_t before =
      here == files.end() || here == files.begin() ? kNoDay : std::prev(here)->first;
  for (const auto& [first, last] : ranges_) {
    if (first <= day - 1 && last >= before) return true;
  }
  return false;
}

std::size_t FilesToRead(const StreamFiles& stream, const DaySet& days) {
  std::size_t count = 0;
  for (const auto& [day, path] : stream.files) count += days.NeedsFile(stream.files, day);
  return count;
}

void ScanStream(const StreamFiles& stream, const DaySet& days, StreamFigures& figures,
                const std::function<void(const std::string& path)>& fileDone,
                const std::function<bool()>& stop) {
  StreamReader reader(stream, days, figures);
  for (const auto& [day, path] : stream.files) {
    if (!days.NeedsFile(stream.files, day)) continue;
    if (stop && stop()) break;
    reader.Read(day, path);
    if (fileDone) fileDone(path);
  }
  reader.Finish();
}

ArchiveQuality AssembleQuality(const std::vector<StreamFiles>& streams,
                               const std::vector<StreamFigures>& figures,
                               const std::vector<DaySet>& days) {
  std::map<std::string, std::size_t> indices;
  std::vector<fieldtools::StreamRecording> stretches;
  fieldtools::DayStatistics statistics;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    indices.emplace(streams[i].Name(), i);
    stretches.insert(stretches.end(), figures[i].stretches.begin(), figures[i].stretches.end());
    for (const auto& [day, s] : figures[i].statistics) statistics[{streams[i].Name(), day}] = s;
  }
  ArchiveQuality quality;
  for (fieldtools::StreamAvailability& s : fieldtools::BuildAvailability(std::move(stretches))) {
    const std::size_t index = indices.at(s.Name());
    const DaySet& held = days[index];
    auto heldAt = [&held](std::int64_t micros) { return held.Holds(DayOf(micros)); };
    // Only the days asked for: what was read beside them told where their gaps end.
    std::erase_if(s.days, [&held](const fieldtools::DayRow& row) { return !held.Holds(row.day); });
    if (s.days.empty()) continue;
    std::erase_if(s.gaps, [&](const fieldtools::Junction& j) { return !heldAt(j.startMicros); });
    std::erase_if(s.overlaps,
                  [&](const fieldtools::Junction& j) { return !heldAt(j.startMicros); });
    std::vector<std::pair<std::int64_t, std::int64_t>> covered;
    for (const auto& [from, to] : s.covered) {
      for (std::int64_t day = DayOf(from); day * kMicrosPerDay < to; ++day) {
        if (!held.Holds(day)) continue;
        const std::int64_t a = std::max(from, day * kMicrosPerDay);
        const std::int64_t b = std::min(to, (day + 1) * kMicrosPerDay);
        if (!covered.empty() && covered.back().second == a) {
          covered.back().second = b;
        } else {
          covered.emplace_back(a, b);
        }
      }
    }
    s.covered = std::move(covered);
    s.samples = 0;
    for (fieldtools::DayRow& row : s.days) {
      const auto found = statistics.find({s.Name(), row.day});
      if (found == statistics.end()) continue;
      row.clippedSamples = static_cast<std::int64_t>(found->second.clipped);
      s.samples += static_cast<std::int64_t>(found->second.count);
    }
    if (!s.covered.empty()) {
      s.startMicros = s.covered.front().first;
      s.endMicros = s.covered.back().second;
    }
    s.recordings = 0;
    for (const fieldtools::StreamRecording& r : figures[index].stretches) {
      const std::int64_t end = fieldtools::EndMicros(r.startMicros, r.samples, r.sampleRate);
      for (const auto& [from, to] : s.covered) {
        if (r.startMicros < to && from < end) {
          ++s.recordings;
          break;
        }
      }
    }
    quality.availability.push_back(std::move(s));
  }
  quality.metrics = fieldtools::MetricsRowsOf(quality.availability, statistics);
  for (fieldtools::StreamDayMetrics& m : quality.metrics) {
    const StreamFigures& f = figures[indices.at(m.Name())];
    const auto found = f.health.find(m.day);
    if (found != f.health.end()) m.health = found->second;
  }
  return quality;
}

}  // namespace sismova::quality
