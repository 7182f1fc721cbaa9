#include "archive/archive_writer.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "archive/archive_record.h"
#include "archive/sample_digest.h"
#include "conversion/codes.h"
#include "conversion/message_texts.h"
#include "conversion/mseed_record.h"
#include "conversion/recorder_file.h"
#include "conversion/steim2.h"
#include "mseed/record_packer.h"
#include "platform/file_system.h"

namespace sismova::archive {

namespace {

// Past this many open day files (three per station and day) the earlier ones are written out,
// which bounds the memory a batch of many stations holds.
constexpr std::size_t kMaxOpenDayFiles = 48;

// Keeps the records of one stretch of a component as the archive packs them: the start time from
// the sample's index in the whole recorder file, the codes with the location code, and beside each
// record its span. With `expected`, also what each record must hold, from the component's samples
// `samples`.
class StretchRecords : public RecordTarget {
 public:
  StretchRecords(ArchivedShare& share, Ticks fileStart, std::int64_t firstIndex,
                 const mseed::RecordCodes& codes, const std::int32_t* samples, bool expect)
      : share_(share),
        fileStart_(fileStart),
        firstIndex_(firstIndex),
        codes_(codes),
        samples_(samples),
        expect_(expect) {}

  bool WriteRecord(ConversionWorkspace& workspace) override {
    const EncoderState& encoder = workspace.encoder;
    // Numbered within the stretch; a day file numbers its records by their place.
    sequence_ = encoder.nRecordStart == 0 ? 1 : sequence_ + 1;
    const std::int64_t index = firstIndex_ + encoder.nRecordStart;
    const std::int32_t rate = workspace.recording.sampleRate;
    const std::int64_t count = encoder.wRecordSamples;
    const Ticks start = fileStart_ + SampleOffsetTicks(index, rate);
    std::uint8_t* record = workspace.pRecordBuffer.get();
    mseed::PackRecord(workspace.recordFormat, codes_,
                      {start, sequence_, static_cast<std::int32_t>(count), rate},
                      workspace.frameTable.frames, record);
    share_.encoded.insert(share_.encoded.end(), record, record + workspace.recordFormat.length);
    share_.spans.push_back(SpanOfRecord(start, count, rate));
    if (expect_) {
      share_.expected.push_back(
          {start, rate, count, SampleDigest({samples_ + index, static_cast<std::size_t>(count)})});
    }
    return true;
  }

 private:
  ArchivedShare& share_;
  Ticks fileStart_;
  std::int64_t firstIndex_;
  const mseed::RecordCodes& codes_;
  const std::int32_t* samples_;
  bool expect_;
  std::int64_t sequence_ = 0;
};

// The samples of `component` of the file `workspace` holds, decoded when not at hand, and shown
// to `observed` as they are. Full scale is noted in the recording while they are at hand.
const std::int32_t* ComponentSamples(ConversionWorkspace& workspace, EncodedFile& file,
                                     std::size_t component,
                                     SampleObserver::FileSamples* observed = nullptr) {
  if (file.decodedComponent != static_cast<int>(component)) {
    const std::int32_t count = static_cast<std::int32_t>(workspace.recording.samples);
    file.samples.resize(static_cast<std::size_t>(count));
    DecodeSamples(workspace, static_cast<std::uint8_t>(component), 0, count, file.samples.data());
    file.decodedComponent = static_cast<int>(component);
    if (count > 0) {
      const SampleExtremes extremes = ExtremesOf(file.samples.data(), count);
      if (AnyFullScaleSample(extremes)) workspace.recording.fullScale[component] = true;
      if (observed) {
        observed->Decoded(static_cast<std::uint8_t>(component), 0, file.samples.data(), count,
                          extremes);
      }
    }
  }
  return file.samples.data();
}

// Encodes samples first .. first + count - 1 of share `p`'s component, appending the records to
// its `encoded` and, when verifying, what each must hold to its `expected`.
void EncodeShare(ConversionWorkspace& workspace, EncodedFile& file, std::size_t p,
                 std::int64_t first, std::int64_t count,
                 SampleObserver::FileSamples* observed = nullptr) {
  // The encoder takes nSampleCount samples: the stretch's count, then the file's again.
  const std::int32_t fileSampleCount = workspace.nSampleCount;
  workspace.bComponent = static_cast<std::uint8_t>(p / file.days.size());
  const std::int32_t* samples = ComponentSamples(workspace, file, workspace.bComponent, observed);
  ArchivedShare& share = file.shares[p];
  const mseed::RecordCodes codes = mseed::MakeRecordCodes(
      file.codes.station, file.codes.location,
      file.codes.channel + kComponentLetters[workspace.bComponent], file.codes.network);
  StretchRecords target(share, file.start, first, codes, samples, file.verify);
  workspace.nSampleCount = static_cast<std::int32_t>(count);
  share.format = workspace.recordFormat;
  EncodeComponentInFormat(workspace, samples + first, target);
  workspace.nSampleCount = fileSampleCount;
}

// The channel of share `p`, NET.STA.LOC.CHAN, for messages.
std::string TrimmedChannel(const EncodedFile& file, std::size_t p) {
  return file.codes.network + '.' + file.codes.station + '.' + file.codes.location + '.' +
         file.codes.channel + kComponentLetters[p / file.days.size()];
}

}  // namespace

void EncodeForArchive(ConversionWorkspace& workspace, const std::string& archive,
                      const std::string& location, bool verify, EncodedFile& file) {
  const Recording& recording = workspace.recording;
  file.start = recording.startTicks;
  file.days = SplitAtMidnights(file.start, recording.sampleRate, recording.samples);
  file.codes = {recording.network, recording.station, location,
                std::string(Unpadded(recording.channel.c_str(), kChannelIdLength))};
  file.verify = verify;
  file.format = workspace.recordFormat;
  file.decodedComponent = -1;
  const std::unique_ptr<SampleObserver::FileSamples> observed =
      workspace.sampleObserver ? workspace.sampleObserver->FileBegins(workspace) : nullptr;
  // The shares of the file before keep their buffers for this one's records.
  file.shares.resize(kComponentCount * file.days.size());
  for (std::size_t p = 0; p < file.shares.size(); ++p) {
    ArchivedShare& share = file.shares[p];
    const DaySpan& span = file.days[p % file.days.size()];
    ChannelCodes codes = file.codes;
    codes.channel += kComponentLetters[p / file.days.size()];
    share.dayFile = DayFilePath(archive, codes, span.day);
    share.day = span.day;
    share.records = 0;
    share.plan = MergePlan{};
    share.encoded.clear();
    share.spans.clear();
    share.expected.clear();
    EncodeShare(workspace, file, p, span.firstSample, span.count, observed.get());
  }
  // Each component was decoded whole, its first share's turn.
  workspace.recording.fullScaleKnown = true;
  if (observed) observed->Complete();
}

std::string QuickLookPath(const std::string& archive, const EncodedFile& file,
                          const ConversionWorkspace& workspace) {
  const std::string_view path = workspace.szFilePath;
  const std::string_view name = path.substr(path.rfind(platform::kPathSeparator) + 1);
  return StationFolder(archive, file.codes, file.days.front().day.year) + platform::kPathSeparator +
         std::string(name) + '_' + workspace.szDateTimeStamp + ".svg";
}

ArchiveWriter::ArchiveWriter(std::string archive, std::string location, bool verify,
                             const std::atomic<bool>* abandon)
    : archive_(std::move(archive)),
      location_(std::move(location)),
      verify_(verify),
      abandon_(abandon) {}

ArchiveWriter::~ArchiveWriter() = default;

PlanResult ArchiveWriter::AddLoadedFile(ConversionWorkspace& workspace, MessageSink& sink) {
  EncodeForArchive(workspace, archive_, location_, verify_, own_);
  const PlanResult result = PlanEncodedFile(workspace, own_, sink);
  if (result == PlanResult::kNewSamples) AddPlanned(workspace, own_);
  return result;
}

PlanResult ArchiveWriter::PlanEncodedFile(ConversionWorkspace& workspace, EncodedFile& file,
                                          MessageSink& sink) {
  const YearDay startDay = file.days.front().day;
  CommitBefore(open_.size() > kMaxOpenDayFiles ? nullptr : &startDay, sink);
  if (!OpenAll(file, sink, workspace.szFilePath)) return PlanResult::kDayFileError;

  // Every share is encoded whole and planned before any is added, so that a refusal leaves every
  // day file as it was. A day file that holds exactly these records needs no decoding: that is
  // every share of a batch run again.
  const std::int32_t rate = workspace.recording.sampleRate;
  bool anyNew = false;
  for (std::size_t p = 0; p < file.shares.size(); ++p) {
    const DaySpan& span = file.days[p % file.days.size()];
    const std::string& path = file.shares[p].dayFile;
    DayFile& dayFile = *open_.at(path).file;
    MergePlan& plan = file.shares[p].plan;
    // The samples are decoded only when the day file holds records to compare them with.
    if (dayFile.HoldsRecords(file.shares[p].encoded, file.shares[p].format.length,
                             file.shares[p].spans)) {
      plan = MergePlan{};
      continue;
    }
    // The share starts at its first sample's own time, cut to the tick.
    const Ticks runStart = file.start + SampleOffsetTicks(span.firstSample, rate);
    if (!dayFile.Meets(runStart, span.count, rate)) {
      plan = MergePlan{MergePlan::Outcome::kNewSamples, {{0, span.count}}};
      anyNew = true;
      continue;
    }
    const SampleRun run{
        runStart, rate,
        std::span(ComponentSamples(workspace, file, p / file.days.size()) + span.firstSample,
                  static_cast<std::size_t>(span.count))};
    if (!dayFile.Plan(run, plan, trim_)) {
      sink.Show({dayFile.error(), MessageIcon::Warning, workspace.szFilePath});
      return PlanResult::kDayFileError;
    }
    for (const IndexRange& range : plan.trimmed) {
      sink.Show({"Trimmed " + std::to_string(range.end - range.first) + " samples of " +
                     TrimmedChannel(file, p) + " from " +
                     FormatIsoTime(runStart + range.first * kTicksPerSecond / rate) + " to " +
                     FormatIsoTime(runStart + (range.end - 1) * kTicksPerSecond / rate) +
                     ": they fall on other data in " + path + ".",
                 MessageIcon::Note, workspace.szFilePath});
    }
    if (plan.outcome == MergePlan::Outcome::kOverlap) {
      const std::string text = "Samples overlap other data in " + path + " from " +
                               FormatIsoTime(plan.overlapStart) + " to " +
                               FormatIsoTime(plan.overlapEnd) + "; file not archived!";
      sink.Show({text, MessageIcon::Warning, workspace.szFilePath});
      return PlanResult::kOverlap;
    }
    anyNew |= plan.outcome == MergePlan::Outcome::kNewSamples;
  }
  return anyNew ? PlanResult::kNewSamples : PlanResult::kNothingNew;
}

void ArchiveWriter::AddPlanned(ConversionWorkspace& workspace, EncodedFile& file) {
  for (std::size_t p = 0; p < file.shares.size(); ++p) {
    ArchivedShare& share = file.shares[p];
    if (share.plan.outcome != MergePlan::Outcome::kNewSamples) continue;
    const DaySpan& span = file.days[p % file.days.size()];
    OpenDayFile& open = open_.at(share.dayFile);
    const std::vector<IndexRange>& ranges = share.plan.newSamples;
    // A share that is new as a whole takes the records encoded before when they are in the day
    // file's format; stretches of it are encoded on their own, each starting a record.
    const RecordFormat& format = open.file->format();
    if (ranges.size() != 1 || ranges[0].first != 0 || ranges[0].end != span.count ||
        share.format != format) {
      share.encoded.clear();
      share.spans.clear();
      share.expected.clear();
      const RecordFormat runFormat = workspace.recordFormat;
      workspace.recordFormat = format;
      for (const IndexRange& range : ranges) {
        EncodeShare(workspace, file, p, span.firstSample + range.first, range.end - range.first);
      }
      workspace.recordFormat = runFormat;
    }
    if (verify_) {
      ChannelCodes codes = file.codes;
      codes.channel += kComponentLetters[p / file.days.size()];
      open.file->VerifyWrites(std::move(codes));
      for (const ExpectedRecord& record : share.expected) open.file->Expect(record);
    }
    for (std::size_t r = 0; r < share.spans.size(); ++r) {
      open.file->AddRecord(share.encoded.data() + r * format.length, share.spans[r]);
    }
    share.records = share.spans.size();
    if (open.contributors.empty() || open.contributors.back() != workspace.szFilePath) {
      open.contributors.emplace_back(workspace.szFilePath);
    }
  }
}

bool ArchiveWriter::OpenAll(const EncodedFile& encoded, MessageSink& sink,
                            const char* recorderFile) {
  for (std::size_t p = 0; p < encoded.shares.size();) {
    const std::string& path = encoded.shares[p].dayFile;
    const YearDay day = encoded.shares[p++].day;
    if (open_.count(path)) continue;
    const std::size_t separator = path.rfind(platform::kPathSeparator);
    if (!CreateFoldersBelow(archive_, path.substr(0, separator))) {
      sink.Show({"Cannot create the folder " + path.substr(0, separator) + ": " +
                     platform::LastErrorText() + ".",
                 MessageIcon::Warning, recorderFile});
      return false;
    }
    auto file = std::make_unique<DayFile>();
    DayFile::OpenResult result = file->Open(path, false, encoded.format);
    if (result == DayFile::OpenResult::kBusy) {
      // Another run has it. Waiting while holding others could wait forever on a run that waits
      // for ours: write ours out, wait holding none, then open the rest again.
      const bool heldOthers = !open_.empty();
      CommitBefore(nullptr, sink);
      result = file->Open(path, true, encoded.format);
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

void ArchiveWriter::AbandonAll() {
  for (auto& [path, open] : open_) {
    if (open.file->HasAdditions()) allWritten_ = false;
    open.file->Abandon();
    abandonedFiles_.insert(open.contributors.begin(), open.contributors.end());
  }
  open_.clear();
}

void ArchiveWriter::CommitBefore(const YearDay* day, MessageSink& sink) {
  for (auto it = open_.begin(); it != open_.end();) {
    if (day && !(it->second.day < *day)) {
      ++it;
      continue;
    }
    // Asked before each day file: one written stays whole, the rest keep their old content.
    if (abandon_ && abandon_->load()) {
      AbandonAll();
      return;
    }
    try {
      if (!it->second.file->Commit()) {
        allWritten_ = false;
        const std::string detail = it->first + ": " + it->second.file->error();
        for (const std::string& recorderFile : it->second.contributors) {
          sink.Show({kVerificationFailedText, MessageIcon::Warning, recorderFile, detail});
          failed_.push_back({recorderFile, true});
        }
      }
    } catch (const platform::FileError& error) {
      allWritten_ = false;
      const std::string text = std::string(error.what()) + " Not archived!";
      for (const std::string& recorderFile : it->second.contributors) {
        sink.Show({text, MessageIcon::Warning, recorderFile});
        failed_.push_back({recorderFile, false});
      }
    }
    it = open_.erase(it);
  }
}

std::optional<FileOutcome> LoadSourceFile(ConversionWorkspace& workspace, MessageSink& sink,
                                          const std::string& path,
                                          const StationCodeChoice& station) {
  // Never cut into another file's path.
  if (!SetFilePath(workspace, path)) {
    sink.Show({kCannotBeOpenedText, MessageIcon::Warning, path});
    return FileOutcome::kCannotOpen;
  }
  return LoadAndCheckFile(workspace, sink, station);
}

}  // namespace sismova::archive
