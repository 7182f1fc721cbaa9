#include "archive/archive_writer.h"

#include <algorithm>

#include "conversion/mseed_record.h"
#include "conversion/recorder_file.h"
#include "conversion/steim1.h"
#include "platform/file_system.h"

namespace sismova::archive {

namespace {

// Past this many open day files (three per station and day) the earlier ones are written out,
// which bounds the memory a batch of many stations holds.
constexpr std::size_t kMaxOpenDayFiles = 48;

// The component letters of the channel codes, by bComponent.
constexpr char kComponentLetters[] = "ZNE";

// A code as it stands in names: up to its first space or terminator.
std::string Unpadded(const char* text, std::size_t width) {
  std::size_t length = 0;
  while (length < width && text[length] && text[length] != ' ') ++length;
  return std::string(text, length);
}

// Keeps the records of one stretch of a component as the archive stamps them: the start time from
// the sample's index in the whole recorder file, and the location code. With `expected`, also what
// each record must hold, from the component's samples `samples`.
class StretchRecords : public RecordTarget {
 public:
  StretchRecords(std::vector<std::uint8_t>& out, Ticks fileStart, std::int64_t firstIndex,
                 const std::string& location, const std::int32_t* samples,
                 std::vector<ExpectedRecord>* expected)
      : out_(out),
        fileStart_(fileStart),
        firstIndex_(firstIndex),
        location_(location),
        samples_(samples),
        expected_(expected) {}

  // The writer stamps the time of the record's first sample counted from the start of the stretch
  // it was given; the record's own time replaces it.
  bool WriteRecord(ConversionWorkspace& workspace) override {
    SerializeRecord(workspace);
    std::uint8_t* record = workspace.pRecordBuffer.get();
    const std::int64_t index = firstIndex_ + workspace.encoder.nRecordStart;
    const Ticks start = fileStart_ + index * kTicksPerSecond / workspace.nSampleRate;
    StampRecordStart(record, start);
    StampLocation(record, location_);
    out_.insert(out_.end(), record, record + kRecordSize);
    if (expected_) {
      const std::size_t count = static_cast<std::size_t>(workspace.encoder.wRecordSamples);
      expected_->push_back({start, workspace.nSampleRate, static_cast<std::int64_t>(count),
                            SampleDigest({samples_ + index, count})});
    }
    return true;
  }

 private:
  std::vector<std::uint8_t>& out_;
  Ticks fileStart_;
  std::int64_t firstIndex_;
  const std::string& location_;
  const std::int32_t* samples_;
  std::vector<ExpectedRecord>* expected_;
};

}  // namespace

ArchiveWriter::ArchiveWriter(std::string archive, std::string location, bool verify)
    : archive_(std::move(archive)), location_(std::move(location)), verify_(verify) {}

ArchiveWriter::~ArchiveWriter() = default;

ArchiveResult ArchiveWriter::AddLoadedFile(ConversionWorkspace& workspace, MessageSink& sink) {
  const ArchiveResult result = PrepareLoadedFile(workspace, sink);
  if (result == ArchiveResult::kArchived) AddPrepared(workspace);
  return result;
}

void ArchiveWriter::EncodeShare(ConversionWorkspace& workspace, std::size_t p, std::int64_t first,
                                std::int64_t count) {
  // The encoder takes nSampleCount samples: the stretch's count, then the file's again.
  const std::int32_t fileSampleCount = workspace.nSampleCount;
  workspace.bComponent = static_cast<std::uint8_t>(p / days_.size());
  const std::int32_t* samples = ComponentSamples(workspace, workspace.bComponent);
  StretchRecords target(encoded_[p], start_, first, location_, samples,
                        verify_ ? &expected_[p] : nullptr);
  workspace.nSampleCount = static_cast<std::int32_t>(count);
  EncodeComponent(workspace, samples + first, target);
  workspace.nSampleCount = fileSampleCount;
}

const std::int32_t* ArchiveWriter::ComponentSamples(const ConversionWorkspace& workspace,
                                                    std::size_t component) {
  if (decodedComponent_ != static_cast<int>(component)) {
    samples_.resize(static_cast<std::size_t>(workspace.nSampleCount));
    DecodeSamples(workspace, static_cast<std::uint8_t>(component), 0, workspace.nSampleCount,
                  samples_.data());
    decodedComponent_ = static_cast<int>(component);
  }
  return samples_.data();
}

ArchiveResult ArchiveWriter::PrepareLoadedFile(ConversionWorkspace& workspace, MessageSink& sink) {
  start_ = TicksOf(workspace.wYear, workspace.wDayOfYear, workspace.bHour, workspace.bStartMinute,
                   workspace.bStartSecond);
  const std::int32_t rate = workspace.nSampleRate;
  days_ = SplitAtMidnights(start_, rate, workspace.nSampleCount);
  const YearDay startDay = days_.front().day;
  CommitBefore(open_.size() > kMaxOpenDayFiles ? nullptr : &startDay, sink);

  codes_ = {Unpadded(workspace.szNetworkCode, 2), Unpadded(workspace.szStationCode, 5), location_,
            Unpadded(workspace.szChannelId, 2)};
  paths_.clear();
  shares_.clear();
  for (int component = 0; component < 3; ++component) {
    ChannelCodes codes = codes_;
    codes.channel += kComponentLetters[component];
    for (const DaySpan& span : days_) {
      paths_.emplace_back(DayFilePath(archive_, codes, span.day), span.day);
      shares_.push_back({paths_.back().first, 0});
    }
  }
  if (!OpenAll(paths_, sink, workspace.szFilePath)) return ArchiveResult::kDayFileError;

  decodedComponent_ = -1;

  // Every share is encoded whole and planned before any is added, so that a refusal leaves every
  // day file as it was. A day file that holds exactly these records needs no decoding: that is
  // every share of a batch run again.
  if (encoded_.size() < paths_.size()) {
    encoded_.resize(paths_.size());
    expected_.resize(paths_.size());
  }
  plans_.assign(paths_.size(), MergePlan{});
  bool anyNew = false;
  for (std::size_t p = 0; p < paths_.size(); ++p) {
    const DaySpan& span = days_[p % days_.size()];
    encoded_[p].clear();
    expected_[p].clear();
    EncodeShare(workspace, p, span.firstSample, span.count);
    // The share starts at its first sample's own time, cut to the tick.
    const SampleRun run{start_ + span.firstSample * kTicksPerSecond / rate, rate,
                        std::span(ComponentSamples(workspace, p / days_.size()) + span.firstSample,
                                  static_cast<std::size_t>(span.count))};
    DayFile& file = *open_.at(paths_[p].first).file;
    if (!file.Plan(run, encoded_[p], plans_[p])) {
      sink.Show({file.error(), MessageIcon::Warning, workspace.szFilePath});
      return ArchiveResult::kDayFileError;
    }
    if (plans_[p].outcome == MergePlan::Outcome::kOverlap) {
      const std::string text = "Samples overlap other data in " + paths_[p].first + " from " +
                               fieldtools::FormatIsoTime(plans_[p].overlapStart) + " to " +
                               fieldtools::FormatIsoTime(plans_[p].overlapEnd) +
                               "; file not archived!";
      sink.Show({text, MessageIcon::Warning, workspace.szFilePath});
      return ArchiveResult::kOverlap;
    }
    anyNew |= plans_[p].outcome == MergePlan::Outcome::kNewSamples;
  }
  return anyNew ? ArchiveResult::kArchived : ArchiveResult::kNothingNew;
}

void ArchiveWriter::AddPrepared(ConversionWorkspace& workspace) {
  for (std::size_t p = 0; p < paths_.size(); ++p) {
    if (plans_[p].outcome != MergePlan::Outcome::kNewSamples) continue;
    const DaySpan& span = days_[p % days_.size()];
    OpenDayFile& open = open_.at(paths_[p].first);
    const std::vector<IndexRange>& ranges = plans_[p].newSamples;
    // A share that is new as a whole takes the records encoded above; stretches of it are encoded
    // on their own, each starting a record.
    if (ranges.size() != 1 || ranges[0].first != 0 || ranges[0].end != span.count) {
      encoded_[p].clear();
      expected_[p].clear();
      for (const IndexRange& range : ranges) {
        EncodeShare(workspace, p, span.firstSample + range.first, range.end - range.first);
      }
    }
    if (verify_) {
      ChannelCodes codes = codes_;
      codes.channel += kComponentLetters[p / days_.size()];
      open.file->VerifyWrites(std::move(codes));
      for (const ExpectedRecord& record : expected_[p]) open.file->Expect(record);
    }
    for (std::size_t at = 0; at < encoded_[p].size(); at += kRecordSize) {
      open.file->AddRecord(encoded_[p].data() + at);
    }
    shares_[p].records = encoded_[p].size() / kRecordSize;
    if (open.contributors.empty() || open.contributors.back() != workspace.szFilePath) {
      open.contributors.emplace_back(workspace.szFilePath);
    }
  }
}

bool ArchiveWriter::OpenAll(const std::vector<std::pair<std::string, YearDay>>& paths,
                            MessageSink& sink, const char* recorderFile) {
  for (std::size_t p = 0; p < paths.size();) {
    const auto& [path, day] = paths[p++];
    if (open_.count(path)) continue;
    const std::size_t separator = path.rfind(platform::kPathSeparator);
    if (!CreateFoldersBelow(archive_, path.substr(0, separator))) {
      sink.Show({"Cannot create the folder " + path.substr(0, separator) + ": " +
                     platform::LastErrorText() + ".",
                 MessageIcon::Warning, recorderFile});
      return false;
    }
    auto file = std::make_unique<DayFile>();
    DayFile::OpenResult result = file->Open(path, false);
    if (result == DayFile::OpenResult::kBusy) {
      // Another run has it. Waiting while holding others could wait forever on a run that waits
      // for ours: write ours out, wait holding none, then open the rest again.
      const bool heldOthers = !open_.empty();
      CommitBefore(nullptr, sink);
      result = file->Open(path, true);
      if (result == DayFile::OpenResult::kOpened && heldOthers) {
        open_.emplace(path, OpenDayFile{day, std::move(file), {}});
        p = 0;
        continue;
      }
    }
    if (result == DayFile::OpenResult::kFailed) {
      sink.Show({file->error(), MessageIcon::Warning, recorderFile});
      return false;
    }
    open_.emplace(path, OpenDayFile{day, std::move(file), {}});
  }
  return true;
}

bool ArchiveWriter::CommitAll(MessageSink& sink) {
  CommitBefore(nullptr, sink);
  return allWritten_;
}

void ArchiveWriter::CommitBefore(const YearDay* day, MessageSink& sink) {
  for (auto it = open_.begin(); it != open_.end();) {
    if (day && !(it->second.day < *day)) {
      ++it;
      continue;
    }
    try {
      if (!it->second.file->Commit()) {
        allWritten_ = false;
        const std::string detail = it->first + ": " + it->second.file->error();
        for (const std::string& recorderFile : it->second.contributors) {
          sink.Show({"Verification failed!", MessageIcon::Warning, recorderFile, detail});
        }
      }
    } catch (const platform::FileError& error) {
      allWritten_ = false;
      const std::string text = std::string(error.what()) + " Not archived!";
      for (const std::string& recorderFile : it->second.contributors) {
        sink.Show({text, MessageIcon::Warning, recorderFile});
      }
    }
    it = open_.erase(it);
  }
}

std::string ArchiveWriter::QuickLookPath(const std::string& recorderFile) const {
  const std::string name = recorderFile.substr(recorderFile.rfind(platform::kPathSeparator) + 1);
  return StationFolder(archive_, codes_, days_.front().day.year) + platform::kPathSeparator + name +
         ".svg";
}

bool LoadSourceFile(ConversionWorkspace& workspace, MessageSink& sink, const std::string& path,
                    const StationCodeChoice& station) {
  // Never cut into another file's path.
  if (!SetFilePath(workspace, path)) {
    sink.Show({"File cannot be opened!", MessageIcon::Warning, path});
    return false;
  }
  return DecodeFile(workspace, sink, station) == kConverted;
}

}  // namespace sismova::archive
