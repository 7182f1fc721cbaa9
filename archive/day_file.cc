#include "archive/day_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <system_error>

#include "conversion/workspace.h"
#include "platform/file_system.h"

namespace sismova::archive {

namespace {

// Header offsets of the fields a day file is ordered and checked by.
constexpr int kSequenceNumber = 0, kQuality = 6, kLocation = 13, kYear = 20, kDay = 22, kHour = 24,
              kMinute = 25, kSecond = 26, kTicks = 28, kSampleCount = 30, kRateFactor = 32,
              kRateMultiplier = 34, kFirstBlockette = 46, kBlocketteType = 48, kEncoding = 52,
              kRecordLengthExponent = 54;

int U16(const std::uint8_t* at) {
  return at[0] | at[1] << 8;
}
int S16(const std::uint8_t* at) {
  return static_cast<std::int16_t>(U16(at));
}

// The name beside `dayFile` with `prefix` and `suffix` around the day file's own name.
std::string Beside(const std::string& dayFile, const char* prefix, const char* suffix) {
  const std::size_t nameAt = dayFile.rfind(platform::kPathSeparator) + 1;
  return dayFile.substr(0, nameAt) + prefix + dayFile.substr(nameAt) + suffix;
}

}  // namespace

bool ReadRecordSpan(const std::uint8_t* record, RecordSpan& span) {
  // Only our own kind of record: little-endian 4096-byte Steim-1 with blockette 1000 first.
  if (record[kQuality] != 'D' || U16(record + kFirstBlockette) != 48 ||
      U16(record + kBlocketteType) != 1000 || record[kEncoding] != 10 ||
      record[kRecordLengthExponent] != 12) {
    return false;
  }
  const int factor = S16(record + kRateFactor);
  const int multiplier = S16(record + kRateMultiplier);
  // Rates in samples per second: a positive factor times a positive multiplier, or divided by a
  // negative one; anything else is a period this converter never writes.
  double rate;
  if (factor > 0 && multiplier > 0) {
    rate = static_cast<double>(factor) * multiplier;
  } else if (factor > 0 && multiplier < 0) {
    rate = static_cast<double>(factor) / -multiplier;
  } else {
    return false;
  }
  span.start = TicksOf(U16(record + kYear), U16(record + kDay), record[kHour], record[kMinute],
                       record[kSecond], U16(record + kTicks));
  span.count = U16(record + kSampleCount);
  span.rate = rate == static_cast<std::int32_t>(rate) ? static_cast<std::int32_t>(rate) : 0;
  const double length = span.count > 0 ? (span.count - 1) * kTicksPerSecond / rate : 0;
  span.end = span.start + static_cast<Ticks>(length);
  return true;
}

void StampRecordStart(std::uint8_t* record, Ticks start) {
  const YearDay day = YearDayOf(start);
  const Ticks inDay = start - TicksOf(day.year, day.dayOfYear, 0, 0, 0);
  const Ticks second = inDay / kTicksPerSecond;
  record[kYear] = static_cast<std::uint8_t>(day.year);
  record[kYear + 1] = static_cast<std::uint8_t>(day.year >> 8);
  record[kDay] = static_cast<std::uint8_t>(day.dayOfYear);
  record[kDay + 1] = static_cast<std::uint8_t>(day.dayOfYear >> 8);
  record[kHour] = static_cast<std::uint8_t>(second / 3600);
  record[kMinute] = static_cast<std::uint8_t>(second / 60 % 60);
  record[kSecond] = static_cast<std::uint8_t>(second % 60);
  const Ticks ticks = inDay % kTicksPerSecond;
  record[kTicks] = static_cast<std::uint8_t>(ticks);
  record[kTicks + 1] = static_cast<std::uint8_t>(ticks >> 8);
}

void StampLocation(std::uint8_t* record, const std::string& location) {
  record[kLocation] = location.size() > 0 ? static_cast<std::uint8_t>(location[0]) : ' ';
  record[kLocation + 1] = location.size() > 1 ? static_cast<std::uint8_t>(location[1]) : ' ';
}

std::string LockFilePath(const std::string& dayFile) {
  return Beside(dayFile, ".", ".lock");
}

std::string TemporaryFilePath(const std::string& dayFile) {
  return Beside(dayFile, ".", ".part");
}

DayFile::OpenResult DayFile::Open(const std::string& path, bool wait) {
  Abandon();
  path_ = path;
  error_.clear();
  if (!lock_.Acquire(LockFilePath(path), wait)) {
    if (!wait) return OpenResult::kBusy;
    error_ = "Cannot lock " + path + ": " + platform::LastErrorText() + ".";
    return OpenResult::kFailed;
  }
  auto fail = [&](std::string why) {
    error_ = std::move(why);
    Abandon();
    return OpenResult::kFailed;
  };
  if (platform::QueryPathKind(path.c_str()) != platform::PathKind::Missing) {
    platform::InputFile file;
    if (!file.Open(path.c_str())) {
      return fail("Cannot read " + path + ": " + platform::LastErrorText() + ".");
    }
    bytes_.resize(file.Length());
    if (!file.ReadAll(bytes_.data(), bytes_.size())) {
      return fail("Cannot read " + path + ": " + platform::LastErrorText() + ".");
    }
  }
  if (bytes_.size() % kRecordSize != 0) {
    return fail(path + " is not a whole number of 4096-byte records.");
  }
  spans_.resize(bytes_.size() / kRecordSize);
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    if (!ReadRecordSpan(bytes_.data() + i * kRecordSize, spans_[i])) {
      return fail("Record " + std::to_string(i + 1) + " of " + path +
                  " is not a 4096-byte Steim-1 record.");
    }
  }
  addedFrom_ = spans_.size();
  samples_.resize(spans_.size());
  return OpenResult::kOpened;
}

bool DayFile::Plan(const SampleRun& incoming, MergePlan& plan) {
  bool decoded = true;
  plan = PlanMerge(
      spans_,
      [&](std::size_t index) {
        std::vector<std::int32_t>& samples = samples_[index];
        if (samples.empty() && (!decoder_(bytes_.data() + index * kRecordSize, samples) ||
                                static_cast<std::int64_t>(samples.size()) != spans_[index].count)) {
          decoded = false;
          samples.assign(static_cast<std::size_t>(spans_[index].count), 0);
        }
        return std::span<const std::int32_t>(samples);
      },
      incoming);
  if (!decoded) error_ = "A record of " + path_ + " does not decode.";
  return decoded;
}

void DayFile::AddRecords(std::span<const std::uint8_t> records) {
  for (std::size_t at = 0; at < records.size(); at += kRecordSize) {
    RecordSpan span;
    ReadRecordSpan(records.data() + at, span);
    spans_.push_back(span);
  }
  bytes_.insert(bytes_.end(), records.begin(), records.end());
  samples_.resize(spans_.size());
}

void DayFile::Commit() {
  if (!lock_.IsHeld()) return;
  if (!HasAdditions()) {
    Abandon();
    return;
  }
  // Records in time order; none overlap, so their starts order them.
  std::vector<std::size_t> order(spans_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return spans_[a].start < spans_[b].start; });
  std::vector<std::uint8_t> out(bytes_.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::uint8_t* record = out.data() + i * kRecordSize;
    std::memcpy(record, bytes_.data() + order[i] * kRecordSize, kRecordSize);
    // Six digits; a day file of more than 999,999 records would start again at 000000.
    std::size_t sequence = (i + 1) % 1'000'000;
    for (int digit = 5; digit >= 0; --digit, sequence /= 10) {
      record[kSequenceNumber + digit] = static_cast<std::uint8_t>('0' + sequence % 10);
    }
  }
  const std::string temporary = TemporaryFilePath(path_);
  try {
    platform::DeleteFileIfPresent(temporary.c_str());
    if (!platform::AppendToFile(temporary.c_str(), out.data(), out.size(), true)) {
      platform::ThrowLastFileError("Cannot write", temporary.c_str());
    }
    std::error_code failure;
    std::filesystem::rename(temporary, path_, failure);
    if (failure) {
      throw platform::FileError("Cannot replace " + path_ + ": " + failure.message() + ".", path_);
    }
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    Abandon();
    throw;
  }
  Abandon();
}

void DayFile::Abandon() {
  lock_.Release();
  bytes_.clear();
  spans_.clear();
  samples_.clear();
  addedFrom_ = 0;
}

}  // namespace sismova::archive
