#include "archive/day_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <system_error>

#include "archive/archive_record.h"
#include "conversion/workspace.h"
#include "mseed/record_header.h"
#include "mseed/record_packer.h"
#include "mseed/record_reader.h"
#include "platform/file_system.h"

namespace sismova::archive {

namespace {

// Day files are read and copied, and added records written, this many bytes at a time.
constexpr std::size_t kPendingSize = kStretchRecords * kRecordSize;

// The name beside `dayFile` with `prefix` and `suffix` around the day file's own name.
std::string Beside(const std::string& dayFile, const char* prefix, const char* suffix) {
  const std::size_t nameAt = dayFile.rfind(platform::kPathSeparator) + 1;
  return dayFile.substr(0, nameAt) + prefix + dayFile.substr(nameAt) + suffix;
}

// The six digits of a record's sequence number; 0 when they are not all digits (spaces, as some
// writers leave them).
std::size_t SequenceNumberOf(const std::uint8_t* record) {
  std::size_t number = 0;
  for (std::size_t digit = 0; digit < mseed::kSequenceNumber.size; ++digit) {
    const std::uint8_t c = record[mseed::kSequenceNumber.offset + digit];
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

std::string LockFilePath(const std::string& dayFile) {
  return Beside(dayFile, ".", ".lock");
}

std::string TemporaryFilePath(const std::string& dayFile) {
  return Beside(dayFile, ".", ".part");
}

DayFile::OpenResult DayFile::Open(const std::string& path, bool wait, const RecordFormat& runFormat,
                                  bool dryRun) {
  Abandon();
  path_ = path;
  error_.clear();
  format_ = runFormat;
  dryRun_ = dryRun;
  if (!dryRun && !lock_.Acquire(LockFilePath(path), wait)) {
    if (!wait) return OpenResult::kBusy;
    error_ = "Cannot lock " + path + ": " + platform::LastErrorText() + ".";
    return OpenResult::kFailed;
  }
  auto fail = [&](std::string why) {
    error_ = std::move(why);
    Abandon();
    return OpenResult::kFailed;
  };
  std::uint64_t length = 0;
  if (platform::QueryPathKind(path.c_str()) != platform::PathKind::Missing) {
    if (!file_.Open(path.c_str())) {
      return fail("Cannot read " + path + ": " + platform::LastErrorText() + ".");
    }
    length = file_.Length();
  }
  // Every record is read and decoded, a stretch of the file at a time through one buffer: a record
  // that cannot be read refuses the recording before anything is planned. Only the records' places
  // in the file and in time are kept.
  std::vector<std::int32_t> samples;
  for (std::uint64_t at = 0; at < length;) {
    const std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(kPendingSize, length - at));
    buffer_.resize(size);
    if (!file_.ReadAt(at, buffer_.data(), size)) {
      return fail("Cannot read " + path + ": " + platform::LastErrorText() + ".");
    }
    std::size_t used = 0;
    while (used < size) {
      // A record that may go on past the stretch is read again at the next one's start.
      if (size - used < kMaxRecordLength && at + size < length) break;
      mseed::RecordFacts facts;
      std::string fault = mseed::ReadRecordFacts(buffer_.data() + used, size - used, facts);
      if (fault.empty()) fault = mseed::DecodeRecordSamples(buffer_.data() + used, facts, samples);
      RecordSpan span;
      if (fault.empty() && !SpanOf(facts, span)) {
        // A record without samples (a rate of 0 is allowed there) stands at its start.
        if (facts.sampleCount > 0) fault = "its sample rate is below one sample per second";
        span.start = span.end = facts.startMicroseconds / 100;
        span.count = 0;
      }
      if (!fault.empty()) {
        return fail("Record " + std::to_string(spans_.size() + 1) + " of " + path + " (byte " +
                    std::to_string(at + used) + ") cannot be read: " + fault +
                    ". Nothing of the recording is archived.");
      }
      if (spans_.empty()) {
        // Records added beside ones of an encoding this converter does not write keep the run's
        // encoding but take the day file's length and byte order.
        const std::optional<RecordFormat> own = facts.WritableFormat();
        format_ = own ? *own : RecordFormat{facts.length, runFormat.encoding, facts.headerOrder};
      }
      largestSequence_ = std::max(largestSequence_, SequenceNumberOf(buffer_.data() + used));
      inOrder_ = inOrder_ && (spans_.empty() || spans_.back().end < span.start);
      spans_.push_back(span);
      offsets_.push_back(at + used);
      lengths_.push_back(static_cast<std::uint32_t>(facts.length));
      used += facts.length;
    }
    at += used;
  }
  storedBytes_ = length;
  addedFrom_ = spans_.size();
  copiedBytes_ = storedBytes_;
  return OpenResult::kOpened;
}

std::size_t DayFile::AddedNumber(std::size_t k) const {
  // Sequence numbers have six digits: after 999999 comes 000001.
  return (largestSequence_ + k) % kLargestSequenceNumber + 1;
}

std::optional<std::int32_t> DayFile::OtherRate(std::int32_t rate) const {
  for (const RecordSpan& span : spans_) {
    if (span.count > 0 && span.rate != rate) return span.rate;
  }
  return std::nullopt;
}

bool DayFile::ReadStored(std::size_t first, std::size_t count) {
  const std::uint64_t from = offsets_[first];
  const std::uint64_t to = offsets_[first + count - 1] + lengths_[first + count - 1];
  buffer_.resize(static_cast<std::size_t>(to - from));
  return file_.ReadAt(from, buffer_.data(), buffer_.size());
}

bool DayFile::HoldsRecords(std::span<const std::uint8_t> records, std::size_t recordLength,
                           std::span<const RecordSpan> spans) {
  if (!inOrder_ || records.empty() || spans.empty() || recordLength != format_.length) {
    return false;
  }
  const RecordSpan& first = spans.front();
  const auto at = std::partition_point(spans_.begin(), spans_.end(),
                                       [&](const RecordSpan& r) { return r.start < first.start; });
  const std::size_t index = static_cast<std::size_t>(at - spans_.begin());
  const std::size_t count = records.size() / recordLength;
  if (index + count > spans_.size() || at->start != first.start) return false;
  // Records of the day file read in one go; added ones one by one.
  const bool stored = index + count <= addedFrom_;
  if (stored) {
    for (std::size_t k = index; k < index + count; ++k) {
      if (lengths_[k] != recordLength) return false;
    }
    if (!ReadStored(index, count)) return false;
  }
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint8_t* held = stored ? buffer_.data() + k * recordLength : RecordBytes(index + k);
    // Past the sequence number, which a day file numbers on its own.
    constexpr std::size_t kNumbered = mseed::kSequenceNumber.offset + mseed::kSequenceNumber.size;
    if (std::memcmp(held + kNumbered, records.data() + k * recordLength + kNumbered,
                    recordLength - kNumbered) != 0) {
      return false;
    }
  }
  return true;
}

std::span<const RecordSpan> DayFile::Candidates(Ticks start, std::int64_t count,
                                                std::int32_t rate) const {
  // Records in time order (as every day file this converter writes) are searched for the few the
  // run can meet, instead of looking at each record of the day for each recorder file. A record
  // more than half a sample period (and the ticks its times are cut by) away from every incoming
  // sample meets none: a recording that follows another one sample on is not compared with it.
  if (!inOrder_) return spans_;
  const Ticks margin = kTicksPerSecond / (2 * rate) + 2;
  const Ticks last = start + (count - 1) * kTicksPerSecond / rate;
  const auto from = std::partition_point(
      spans_.begin(), spans_.end(), [&](const RecordSpan& r) { return r.end < start - margin; });
  const auto to = std::partition_point(
      from, spans_.end(), [&](const RecordSpan& r) { return r.start <= last + margin; });
  return std::span<const RecordSpan>(spans_.data() + (from - spans_.begin()),
                                     static_cast<std::size_t>(to - from));
}

bool DayFile::Plan(const SampleRun& incoming, MergePlan& plan, bool trim) {
  bool decoded = true;
  const std::span<const RecordSpan> candidates =
      Candidates(incoming.start, static_cast<std::int64_t>(incoming.samples.size()), incoming.rate);
  const std::size_t first = static_cast<std::size_t>(candidates.data() - spans_.data());
  // Each record is decoded into one buffer when compared: the merge reads a record's samples
  // before it asks for the next.
  plan = PlanMerge(
      candidates,
      [&](std::size_t candidate) {
        const std::size_t index = first + candidate;
        const std::size_t length = index < addedFrom_ ? lengths_[index] : format_.length;
        const std::uint8_t* record = RecordBytes(index);
        if (index >= addedFrom_ && writeError_) {
          // The records this run added could not be written to the temporary file, or read back
          // from it: that is the fault, not what the bytes at hand would decode to.
          if (decoded) error_ = writeError_->what();
          decoded = false;
          decodedSamples_.assign(static_cast<std::size_t>(spans_[index].count), 0);
          return std::span<const std::int32_t>(decodedSamples_.data(), decodedSamples_.size());
        }
        mseed::RecordFacts facts;
        std::string fault = mseed::ReadRecordFacts(record, length, facts);
        if (fault.empty()) fault = mseed::DecodeRecordSamples(record, facts, decodedSamples_);
        if (!fault.empty() && decoded) {
          decoded = false;
          error_ = "Record " + std::to_string(index + 1) + " of " + path_ + ": " + fault + ".";
        }
        decodedSamples_.resize(static_cast<std::size_t>(spans_[index].count));
        return std::span<const std::int32_t>(decodedSamples_.data(), decodedSamples_.size());
      },
      incoming, trim);
  return decoded;
}

const std::uint8_t* DayFile::RecordBytes(std::size_t index) {
  if (index < addedFrom_) {
    // A record that cannot be read back compares as zeros: its decoding then names the fault.
    if (!ReadStored(index, 1)) std::fill(buffer_.begin(), buffer_.end(), 0);
    return buffer_.data();
  }
  // A dry run keeps its added records in memory.
  if (dryRun_) return pending_.data() + (index - addedFrom_) * format_.length;
  // An added record that went to the temporary file already: read it back. Only a batch whose
  // files overlap each other comes here.
  Flush();
  const std::size_t addedBytes = (spans_.size() - addedFrom_) * format_.length;
  if (added_.size() != addedBytes) {
    const std::string temporary = TemporaryFilePath(path_);
    added_.resize(addedBytes);
    platform::InputFile file;
    if (!file.Open(temporary.c_str()) || !file.ReadAt(copiedBytes_, added_.data(), added_.size())) {
      if (!writeError_)
        writeError_.emplace("Cannot read back", temporary, platform::LastErrorText());
    }
  }
  return added_.data() + (index - addedFrom_) * format_.length;
}

void DayFile::AddRecord(const std::uint8_t* record, const RecordSpan& span) {
  inOrder_ = inOrder_ && (spans_.empty() || spans_.back().end < span.start);
  spans_.push_back(span);
  pending_.insert(pending_.end(), record, record + format_.length);
  // Numbered on from the day file's largest number, in the order added; a commit out of order
  // numbers the added records again in time order.
  mseed::StampSequenceNumber(pending_.data() + pending_.size() - format_.length,
                             AddedNumber(spans_.size() - addedFrom_ - 1));
  if (pending_.size() >= kPendingSize && !dryRun_) Flush();
}

void DayFile::Flush() {
  if (writeError_) return;
  const std::string temporary = TemporaryFilePath(path_);
  try {
    // The temporary file starts as a copy of the day file's records, made when the first record is
    // added, a stretch at a time.
    if (!temporaryStarted_) {
      platform::RemoveFile(temporary.c_str());
      if (!platform::AppendToFile(temporary.c_str(), buffer_.data(), 0, true)) {
        platform::ThrowLastFileError("Cannot write", temporary.c_str());
      }
      temporaryStarted_ = true;
      for (std::uint64_t at = 0; at < copiedBytes_;) {
        const std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPendingSize, copiedBytes_ - at));
        buffer_.resize(size);
        if (!file_.ReadAt(at, buffer_.data(), size)) {
          platform::ThrowLastFileError("Cannot read", path_.c_str());
        }
        if (!platform::AppendToFile(temporary.c_str(), buffer_.data(), size, false)) {
          platform::ThrowLastFileError("Cannot write", temporary.c_str());
        }
        at += size;
      }
    }
    if (!pending_.empty() &&
        !platform::AppendToFile(temporary.c_str(), pending_.data(), pending_.size(), false)) {
      platform::ThrowLastFileError("Cannot write", temporary.c_str());
    }
  } catch (const platform::FileError& error) {
    writeError_ = error;
  }
  pending_.clear();
}

bool DayFile::Commit() {
  if (!lock_.IsHeld() && !dryRun_) return true;
  if (!HasAdditions() || dryRun_) {
    Abandon();
    return true;
  }
  const std::string temporary = TemporaryFilePath(path_);
  try {
    if (!inOrder_) WriteInTimeOrder();
    Flush();
    if (writeError_) throw *writeError_;
    if (verifyCodes_) {
      std::string problem =
          CheckDayFile(temporary, *verifyCodes_, expected_, decodedSamples_, largestSequence_);
      if (!problem.empty()) {
        platform::RemoveFile(temporary.c_str());
        Abandon();
        error_ = std::move(problem);
        return false;
      }
    }
    // Windows replaces no file that is open.
    file_.Close();
    platform::RenameOver(temporary.c_str(), path_.c_str());
    temporaryStarted_ = false;
  } catch (...) {
    platform::RemoveFile(temporary.c_str());
    Abandon();
    throw;
  }
  Abandon();
  return true;
}

void DayFile::WriteInTimeOrder() {
  // Every record, the day file's and the added ones, sorted by start (none overlap, so their
  // starts order them) and written afresh as pending records. The day file's records keep every
  // byte; the added ones are numbered on from the day file's largest number, in time order.
  const std::size_t count = spans_.size();
  std::vector<std::uint8_t> stored(static_cast<std::size_t>(storedBytes_));
  if (storedBytes_ > 0 && !file_.ReadAt(0, stored.data(), stored.size())) {
    platform::ThrowLastFileError("Cannot read", path_.c_str());
  }
  const std::uint8_t* addedBytes = count > addedFrom_ ? RecordBytes(addedFrom_) : nullptr;
  if (writeError_) throw *writeError_;
  const std::vector<std::uint8_t> addedCopy(addedBytes,
                                            addedBytes + (count - addedFrom_) * format_.length);
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  // Equal starts keep their order by the index, without a stable sort's temporary buffer.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return spans_[a].start != spans_[b].start ? spans_[a].start < spans_[b].start : a < b;
  });
  pending_.clear();
  pending_.reserve(stored.size() + addedCopy.size());
  std::size_t added = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t r = order[i];
    if (r < addedFrom_) {
      pending_.insert(pending_.end(), stored.begin() + static_cast<std::ptrdiff_t>(offsets_[r]),
                      stored.begin() + static_cast<std::ptrdiff_t>(offsets_[r] + lengths_[r]));
    } else {
      const std::uint8_t* record = addedCopy.data() + (r - addedFrom_) * format_.length;
      pending_.insert(pending_.end(), record, record + format_.length);
      mseed::StampSequenceNumber(pending_.data() + pending_.size() - format_.length,
                                 AddedNumber(added++));
    }
  }
  copiedBytes_ = 0;
  temporaryStarted_ = false;
}

void DayFile::Abandon() {
  // Removed while the lock is held: the name is then ours alone, and another run may take it as
  // soon as the lock goes.
  if (temporaryStarted_ && lock_.IsHeld()) platform::RemoveFile(TemporaryFilePath(path_).c_str());
  file_.Close();
  lock_.Release();
  buffer_.clear();
  spans_.clear();
  offsets_.clear();
  lengths_.clear();
  storedBytes_ = 0;
  pending_.clear();
  added_.clear();
  writeError_.reset();
  expected_.clear();
  addedFrom_ = 0;
  largestSequence_ = 0;
  copiedBytes_ = 0;
  inOrder_ = true;
  temporaryStarted_ = false;
}

std::string DayFile::RecordsReaching(Ticks dayStart, Ticks dayEnd, NeighbourRecords& neighbour) {
  neighbour = NeighbourRecords{path_, {}, {}, {}};
  for (std::size_t r = 0; r < spans_.size(); ++r) {
    const RecordSpan& span = spans_[r];
    if (span.count <= 0) continue;
    if (std::find(neighbour.rates.begin(), neighbour.rates.end(), span.rate) ==
        neighbour.rates.end()) {
      neighbour.rates.push_back(span.rate);
    }
    // Records this run added stay within their own day.
    if (r >= addedFrom_ || span.end < dayStart || span.start >= dayEnd) continue;
    const std::uint8_t* record = RecordBytes(r);
    mseed::RecordFacts facts;
    std::string fault = mseed::ReadRecordFacts(record, lengths_[r], facts);
    if (fault.empty()) fault = mseed::DecodeRecordSamples(record, facts, decodedSamples_);
    if (!fault.empty())
      return "Record " + std::to_string(r + 1) + " of " + path_ + ": " + fault + ".";
    neighbour.spans.push_back(span);
    neighbour.samples.push_back(decodedSamples_);
  }
  return {};
}

}  // namespace sismova::archive
