// One day file of an archive while a batch adds to it: locked, its records read and indexed by
// time, new records kept in memory beside them, and the whole written back in time order under a
// temporary name that is then renamed over it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/day_file_check.h"
#include "archive/day_merge.h"
#include "archive/sds_path.h"
#include "mseed/record_format.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"

namespace sismova::archive {

// What a day file tells of the day before or after its own: a real-time archiver files a record in
// the day file of its start, so the day before's last record may run past midnight, and the day
// after's first may start before it.
struct NeighbourRecords {
  std::string path;
  std::vector<RecordSpan> spans;                   // its records that hold samples of the day
  std::vector<std::vector<std::int32_t>> samples;  // and their samples
  std::vector<std::int32_t> rates;                 // of all its records, each once
};

class DayFile {
 public:
  enum class OpenResult { kOpened, kBusy, kFailed };

  DayFile() = default;
  ~DayFile() { Abandon(); }
  DayFile(const DayFile&) = delete;
  DayFile& operator=(const DayFile&) = delete;

  // Takes the day file's lock (a hidden lock file beside it), opens it and reads every record,
  // whatever wrote it (mseed/record_reader.h), noting where each stands in time; a missing day
  // file holds none. Without `wait`, kBusy at once while another run holds the lock. kFailed, with
  // error() naming the day file, the record and why, when the lock cannot be taken, the file
  // cannot be read, or a record cannot be read or decoded; nothing is held then. Records added
  // take the day file's format when its first record is Steim-1 or Steim-2; beside records of
  // another encoding, `runFormat`'s encoding in the first record's length and byte order; in a
  // new day file, `runFormat`. They are numbered on after the largest sequence number held.
  // With `dryRun`, no lock is taken and records added stay in memory: Commit writes nothing.
  OpenResult Open(const std::string& path, bool wait,
                  const RecordFormat& runFormat = kSdsDefaultFormat, bool dryRun = false);
  // The format of records added to this day file.
  const RecordFormat& format() const { return format_; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

  // Whether the file holds these very records (sequence numbers aside), as this archive writes
  // them in format(), `spans` what each holds: then they need no decoding to be known as there
  // already.
  bool HoldsRecords(std::span<const std::uint8_t> records, std::size_t recordLength,
                    std::span<const RecordSpan> spans);
  // Whether a record held, read or added, may meet `count` samples at `rate` from `start` on:
  // when none does, the samples are new as a whole and need not be decoded to be planned.
  bool Meets(Ticks start, std::int64_t count, std::int32_t rate) const {
    return !Candidates(start, count, rate).empty();
  }
  // Plans the merge of `incoming` with every record held, those read and those added, by comparing
  // samples. False, with error() naming the record and the fault, when a record it meets does not
  // decode soundly (its header's sample count is then not to be trusted either).
  // With `trim`, samples on data with other values are left out instead (PlanMerge).
  bool Plan(const SampleRun& incoming, MergePlan& plan, bool trim = false);
  // Adds a record of format() holding `span`, written to the temporary file before long. Requires
  // none of its samples to fall on a time the file holds.
  void AddRecord(const std::uint8_t* record, const RecordSpan& span);
  bool HasAdditions() const { return addedFrom_ < spans_.size(); }
  // The rate of a record held, read or added, that is not `rate`: one stream has one rate.
  std::optional<std::int32_t> OtherRate(std::int32_t rate) const;
  // What this day file tells of the day from `dayStart` to `dayEnd` (the next midnight), when it is
  // the day file of the day before or after: its records that hold samples of that day, and the
  // rates of all. Returns an empty text, or the record that does not decode and why.
  std::string RecordsReaching(Ticks dayStart, Ticks dayEnd, NeighbourRecords& neighbour);

  // Has Commit read the day file back as written before it replaces the day file: every record
  // one the record reader reads and decodes soundly, in time order without overlap, and each record
  // expected here found at its time, numbered by its place, with `codes` and the samples it was
  // made from (CheckDayFile).
  void VerifyWrites(ChannelCodes codes) { verifyCodes_ = std::move(codes); }
  void Expect(const ExpectedRecord& record) { expected_.push_back(record); }

  // When records were added: makes the temporary file beside the day file hold every record in
  // time order (added records go there as they come, after a copy of the day file's own; the day
  // file's records keep every byte, added ones are numbered by their place) and
  // renames it over the day file. Then lets go of the lock, also when it throws. Throws
  // platform::FileError when the temporary file could not be written or renamed; returns false,
  // with error() saying what differs, when it was to be verified and is not as expected. Either
  // way the temporary file is removed and the day file stays as it was.
  bool Commit();
  // Lets go of the lock and forgets the added records, removing the temporary file they went to;
  // the day file stays as it was.
  void Abandon();

 private:
  // The records that `count` samples at `rate` from `start` on can meet.
  std::span<const RecordSpan> Candidates(Ticks start, std::int64_t count, std::int32_t rate) const;
  // The sequence number of the added record `k` (from 0, in the order they are numbered).
  std::size_t AddedNumber(std::size_t k) const;
  // Reads the day file's records first .. first + count - 1 into buffer_.
  bool ReadStored(std::size_t first, std::size_t count);
  // The bytes of record `index`, valid until the next read.
  const std::uint8_t* RecordBytes(std::size_t index);
  // Appends the pending records to the temporary file, starting it first. A failure is kept in
  // writeError_ for Commit to raise.
  void Flush();
  // Puts every record, sorted by start, into pending_, for Flush to write afresh; added records are
  // numbered by their place. Throws platform::FileError when a record cannot be read.
  void WriteInTimeOrder();

  platform::FileLock lock_;
  std::string path_;
  std::string error_;
  platform::InputFile file_;                  // the day file, while it has records
  std::vector<std::uint8_t> buffer_;          // records read from it
  std::vector<RecordSpan> spans_;             // one per record: the day file's, then the added ones
  std::vector<std::uint64_t> offsets_;        // the day file's records' places in it
  std::vector<std::uint32_t> lengths_;        // and their lengths
  std::uint64_t storedBytes_ = 0;             // the day file's length
  RecordFormat format_;                       // of added records
  std::size_t addedFrom_ = 0;                 // the first added record: the day file's count
  std::size_t largestSequence_ = 0;           // of the day file's records
  std::uint64_t copiedBytes_ = 0;             // the day file's bytes the temporary file starts with
  std::vector<std::int32_t> decodedSamples_;  // the record being compared
  std::vector<std::uint8_t> pending_;         // added records not yet in the temporary file
  std::vector<std::uint8_t> added_;           // added records read back from the temporary file
  bool inOrder_ = true;  // every record starts after the one before it has ended
  bool temporaryStarted_ = false;
  bool dryRun_ = false;
  std::optional<platform::FileError> writeError_;
  std::optional<ChannelCodes> verifyCodes_;  // with VerifyWrites
  std::vector<ExpectedRecord> expected_;
};

// The hidden names beside a day file: its lock file and the temporary file a rewrite goes to.
std::string LockFilePath(const std::string& dayFile);
std::string TemporaryFilePath(const std::string& dayFile);

}  // namespace sismova::archive
