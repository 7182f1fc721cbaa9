#include "archive/day_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <system_error>

#include "archive/archive_record.h"
#include "conversion/mseed_format.h"
#include "conversion/workspace.h"
#include "fieldtools/mseed_decoder.h"
#include "platform/file_system.h"

namespace sismova::archive {

namespace {

constexpr std::size_t kPendingSize = kStretchRecords * kRecordSize;

// The name beside `dayFile` with `prefix` and `suffix` around the day file's own name.
std::string Beside(const std::string& dayFile, const char* prefix, const char* suffix) {
  const std::size_t nameAt = dayFile.rfind(platform::kPathSeparator) + 1;
  return dayFile.substr(0, nameAt) + prefix + dayFile.substr(nameAt) + suffix;
}

}  // namespace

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
  std::uint64_t length = 0;
  if (platform::QueryPathKind(path.c_str()) != platform::PathKind::Missing) {
    if (!file_.Open(path.c_str())) {
      return fail("Cannot read " + path + ": " + platform::LastErrorText() + ".");
    }
    length = file_.Length();
  }
  if (length % kRecordSize != 0) {
    return fail(path + " is not a whole number of 4096-byte records.");
  }
  // The records stay in the file, read when compared or copied; only their places in time are
  // kept, read a stretch at a time through one buffer.
  spans_.resize(length / kRecordSize);
  addedFrom_ = spans_.size();
  copiedRecords_ = addedFrom_;
  for (std::size_t first = 0; first < addedFrom_; first += kStretchRecords) {
    const std::size_t count = std::min(kStretchRecords, addedFrom_ - first);
    if (!ReadStored(first, count)) {
      return fail("Cannot read " + path + ": " + platform::LastErrorText() + ".");
    }
    for (std::size_t i = first; i < first + count; ++i) {
      if (!ReadRecordSpan(buffer_.data() + (i - first) * kRecordSize, spans_[i])) {
        return fail("Record " + std::to_string(i + 1) + " of " + path +
                    " is not a 4096-byte Steim-1 record.");
      }
      inOrder_ = inOrder_ && (i == 0 || spans_[i - 1].end < spans_[i].start);
    }
  }
  return OpenResult::kOpened;
}

bool DayFile::ReadStored(std::size_t first, std::size_t count) {
  buffer_.resize(count * kRecordSize);
  return file_.ReadAt(first * kRecordSize, buffer_.data(), buffer_.size());
}

bool DayFile::HoldsRecords(std::span<const std::uint8_t> records) {
  RecordSpan first;
  if (!inOrder_ || records.empty() || !ReadRecordSpan(records.data(), first)) return false;
  const auto at = std::partition_point(spans_.begin(), spans_.end(),
                                       [&](const RecordSpan& r) { return r.start < first.start; });
  const std::size_t index = static_cast<std::size_t>(at - spans_.begin());
  const std::size_t count = records.size() / kRecordSize;
  if (index + count > spans_.size() || at->start != first.start) return false;
  // Records of the day file read in one go; added ones one by one.
  const bool stored = index + count <= addedFrom_;
  if (stored && !ReadStored(index, count)) return false;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint8_t* held = stored ? buffer_.data() + k * kRecordSize : RecordBytes(index + k);
    // Past the sequence number, which a day file numbers on its own.
    constexpr std::size_t kNumbered = mseed::kSequenceNumber + mseed::kSequenceNumberLength;
    if (std::memcmp(held + kNumbered, records.data() + k * kRecordSize + kNumbered,
                    kRecordSize - kNumbered) != 0) {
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

bool DayFile::Plan(const SampleRun& incoming, MergePlan& plan) {
  bool decoded = true;
  // Each record is decoded into one buffer when compared: the merge reads a record's samples
  // before it asks for the next.
  decodedSamples_.resize(fieldtools::kMaxRecordSamples);
  const std::span<const RecordSpan> candidates =
      Candidates(incoming.start, static_cast<std::int64_t>(incoming.samples.size()), incoming.rate);
  const std::size_t first = static_cast<std::size_t>(candidates.data() - spans_.data());
  plan = PlanMerge(
      candidates,
      [&](std::size_t candidate) {
        const std::size_t index = first + candidate;
        const std::uint8_t* bytes = RecordBytes(index);
        if (index >= addedFrom_ && writeError_) {
          // The records this run added could not be written to the temporary file, or read back
          // from it: that is the fault, not what the bytes at hand would decode to.
          if (decoded) error_ = writeError_->what();
          decoded = false;
          std::fill_n(decodedSamples_.begin(), spans_[index].count, 0);
          return std::span<const std::int32_t>(decodedSamples_.data(),
                                               static_cast<std::size_t>(spans_[index].count));
        }
        fieldtools::DecodedHeader header;
        const std::string fault = fieldtools::DecodeRecord(bytes, header, decodedSamples_.data());
        if (!fault.empty() && decoded) {
          decoded = false;
          error_ = "Record " + std::to_string(index + 1) + " of " + path_ + ": " + fault + ".";
        }
        return std::span<const std::int32_t>(decodedSamples_.data(),
                                             static_cast<std::size_t>(spans_[index].count));
      },
      incoming);
  return decoded;
}

const std::uint8_t* DayFile::RecordBytes(std::size_t index) {
  if (index < addedFrom_) {
    // A record that cannot be read back compares as zeros: its decoding then names the fault.
    if (!ReadStored(index, 1)) std::fill(buffer_.begin(), buffer_.end(), 0);
    return buffer_.data();
  }
  // An added record that went to the temporary file already: read it back. Only a batch whose
  // files overlap each other comes here.
  Flush();
  const std::size_t addedBytes = (spans_.size() - addedFrom_) * kRecordSize;
  if (added_.size() != addedBytes) {
    const std::string temporary = TemporaryFilePath(path_);
    added_.resize(addedBytes);
    platform::InputFile file;
    if (!file.Open(temporary.c_str()) ||
        !file.ReadAt(copiedRecords_ * kRecordSize, added_.data(), added_.size())) {
      if (!writeError_)
        writeError_.emplace("Cannot read back", temporary, platform::LastErrorText());
    }
  }
  return added_.data() + (index - addedFrom_) * kRecordSize;
}

void DayFile::AddRecord(const std::uint8_t* record) {
  RecordSpan span;
  ReadRecordSpan(record, span);
  inOrder_ = inOrder_ && (spans_.empty() || spans_.back().end < span.start);
  spans_.push_back(span);
  pending_.insert(pending_.end(), record, record + kRecordSize);
  // Numbered on from the records before it; a commit out of order numbers them all again.
  StampSequenceNumber(pending_.data() + pending_.size() - kRecordSize, spans_.size());
  if (pending_.size() >= kPendingSize) Flush();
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
      for (std::size_t first = 0; first < copiedRecords_; first += kStretchRecords) {
        const std::size_t count = std::min(kStretchRecords, copiedRecords_ - first);
        if (!ReadStored(first, count)) platform::ThrowLastFileError("Cannot read", path_.c_str());
        if (!platform::AppendToFile(temporary.c_str(), buffer_.data(), buffer_.size(), false)) {
          platform::ThrowLastFileError("Cannot write", temporary.c_str());
        }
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
  if (!lock_.IsHeld()) return true;
  if (!HasAdditions()) {
    Abandon();
    return true;
  }
  const std::string temporary = TemporaryFilePath(path_);
  try {
    if (!inOrder_) WriteInTimeOrder();
    Flush();
    if (writeError_) throw *writeError_;
    if (verifyCodes_) {
      std::string problem = CheckDayFile(temporary, *verifyCodes_, expected_, decodedSamples_);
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
  // starts order them), numbered from 000001, and written afresh as pending records.
  const std::size_t count = spans_.size();
  std::vector<std::uint8_t> all(count * kRecordSize);
  if (addedFrom_ > 0) {
    if (!ReadStored(0, addedFrom_)) platform::ThrowLastFileError("Cannot read", path_.c_str());
    std::memcpy(all.data(), buffer_.data(), buffer_.size());
  }
  const std::uint8_t* added = RecordBytes(addedFrom_);
  if (writeError_) throw *writeError_;
  std::memcpy(all.data() + addedFrom_ * kRecordSize, added, (count - addedFrom_) * kRecordSize);
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  // Equal starts keep their order by the index, without a stable sort's temporary buffer.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return spans_[a].start != spans_[b].start ? spans_[a].start < spans_[b].start : a < b;
  });
  pending_.resize(count * kRecordSize);
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(pending_.data() + i * kRecordSize, all.data() + order[i] * kRecordSize,
                kRecordSize);
    StampSequenceNumber(pending_.data() + i * kRecordSize, i + 1);
  }
  copiedRecords_ = 0;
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
  pending_.clear();
  added_.clear();
  writeError_.reset();
  expected_.clear();
  addedFrom_ = 0;
  copiedRecords_ = 0;
  inOrder_ = true;
  temporaryStarted_ = false;
}

}  // namespace sismova::archive
