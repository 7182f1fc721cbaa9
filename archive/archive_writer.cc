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
#include "platform/directory_search.h"
#include "platform/file_system.h"

namespace sismova::archive {

namespace {

constexpr Ticks kTicksPerDay = 24 * 3600 * kTicksPerSecond;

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
  if (!KnownStreams(file, sink, workspace.szFilePath)) return PlanResult::kNewStream;
  if (!OpenAll(file, sink, workspace.szFilePath)) return PlanResult::kDayFileError;

  // Every share is encoded whole and planned before any is added, so that a refusal leaves every
  // day file as it was. A day file that holds exactly these records needs no decoding: that is
  // every share of a batch run again.
  const std::int32_t rate = workspace.recording.sampleRate;
  if (!OneRatePerStream(file, rate, sink, workspace.szFilePath)) return PlanResult::kOtherRate;
  bool anyNew = false;
  for (std::size_t p = 0; p < file.shares.size(); ++p) {
    const DaySpan& span = file.days[p % file.days.size()];
    const std::string& path = file.shares[p].dayFile;
    const OpenDayFile& open = open_.at(path);
    DayFile& dayFile = *open.file;
    MergePlan& plan = file.shares[p].plan;
    // The samples are decoded only when the day file holds records to compare them with.
    if (dayFile.HoldsRecords(file.shares[p].encoded, file.shares[p].format.length,
                             file.shares[p].spans)) {
      plan = MergePlan{};
      continue;
    }
    const bool neighboursMeet =
        std::any_of(open.neighbours.begin(), open.neighbours.end(),
                    [](const NeighbourRecords& n) { return !n.spans.empty(); });
    // The share starts at its first sample's own time, cut to the tick.
    const Ticks runStart = file.start + SampleOffsetTicks(span.firstSample, rate);
    if (!neighboursMeet && !dayFile.Meets(runStart, span.count, rate)) {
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
    // What the day file's own records leave and the neighbours' records hold is archived too.
    auto said = [&](const MergePlan& part, const std::string& where) {
      for (const IndexRange& range : part.trimmed) {
        sink.Show({"Trimmed " + std::to_string(range.end - range.first) + " samples of " +
                       TrimmedChannel(file, p) + " from " +
                       FormatIsoTime(runStart + range.first * kTicksPerSecond / rate) + " to " +
                       FormatIsoTime(runStart + (range.end - 1) * kTicksPerSecond / rate) +
                       ": they fall on other data in " + where + ".",
                   MessageIcon::Note, workspace.szFilePath});
      }
      if (part.outcome != MergePlan::Outcome::kOverlap) return true;
      const std::string text = "Samples overlap other data in " + where + " from " +
                               FormatIsoTime(part.overlapStart) + " to " +
                               FormatIsoTime(part.overlapEnd) + "; file not archived!";
      sink.Show({text, MessageIcon::Warning, workspace.szFilePath});
      return false;
    };
    if (!said(plan, path)) return PlanResult::kOverlap;
    for (const NeighbourRecords& neighbour : open.neighbours) {
      if (neighbour.spans.empty()) continue;
      const MergePlan part = PlanMerge(
          neighbour.spans,
          [&](std::size_t r) { return std::span<const std::int32_t>(neighbour.samples[r]); }, run,
          trim_);
      if (!said(part, neighbour.path)) return PlanResult::kOverlap;
      plan = CombinePlans(plan, part);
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
  // The day files of the shares, then those of the day before and after each that exist: a
  // neighbour is locked and read as the day files written are, and never made.
  struct Target {
    std::string path;
    YearDay day;
    bool neighbour;
    std::size_t share;  // whose day's neighbour it is
  };
  std::vector<Target> targets;
  for (std::size_t p = 0; p < encoded.shares.size(); ++p) {
    targets.push_back({encoded.shares[p].dayFile, encoded.shares[p].day, false, p});
  }
  for (std::size_t p = 0; p < encoded.shares.size(); ++p) {
    ChannelCodes codes = encoded.codes;
    codes.channel += kComponentLetters[p / encoded.days.size()];
    const Ticks dayStart =
        TicksOf(encoded.shares[p].day.year, encoded.shares[p].day.dayOfYear, 0, 0, 0);
    for (const Ticks inNeighbour : {dayStart - 1, dayStart + kTicksPerDay}) {
      const YearDay day = YearDayOf(inNeighbour);
      std::string path = DayFilePath(archive_, codes, day);
      if (platform::QueryPathKind(path.c_str()) != platform::PathKind::Missing) {
        targets.push_back({std::move(path), day, true, p});
      }
    }
  }
  for (std::size_t t = 0; t < targets.size();) {
    const std::string& path = targets[t].path;
    const YearDay day = targets[t].day;
    const bool neighbour = targets[t++].neighbour;
    if (open_.count(path)) continue;
    const std::size_t separator = path.rfind(platform::kPathSeparator);
    if (!neighbour && !dryRun_ && !CreateFoldersBelow(archive_, path.substr(0, separator))) {
      sink.Show({"Cannot create the folder " + path.substr(0, separator) + ": " +
                     platform::LastErrorText() + ".",
                 MessageIcon::Warning, recorderFile});
      return false;
    }
    auto file = std::make_unique<DayFile>();
    DayFile::OpenResult result = file->Open(path, false, encoded.format, dryRun_);
    if (result == DayFile::OpenResult::kBusy) {
      // Another run has it. Waiting while holding others could wait forever on a run that waits
      // for ours: write ours out, wait holding none, then open the rest again.
      const bool heldOthers = !open_.empty();
      CommitBefore(nullptr, sink);
      result = file->Open(path, true, encoded.format);
      if (result == DayFile::OpenResult::kOpened && heldOthers) {
        open_.emplace(path, OpenDayFile{day, std::move(file), {}});
        t = 0;
        continue;
      }
    }
    if (result == DayFile::OpenResult::kFailed) {
      sink.Show({file->error(), MessageIcon::Warning, recorderFile});
      return false;
    }
    open_.emplace(path, OpenDayFile{day, std::move(file), {}});
  }
  // What the neighbours hold of each day, taken once while its day file stays open.
  for (std::size_t p = 0; p < encoded.shares.size(); ++p) {
    OpenDayFile& open = open_.at(encoded.shares[p].dayFile);
    if (open.neighboursRead) continue;
    open.neighbours.clear();
    const Ticks dayStart = TicksOf(open.day.year, open.day.dayOfYear, 0, 0, 0);
    for (const Target& target : targets) {
      if (!target.neighbour || target.share != p) continue;
      const auto held = open_.find(target.path);
      if (held == open_.end()) continue;
      NeighbourRecords records;
      const std::string fault =
          held->second.file->RecordsReaching(dayStart, dayStart + kTicksPerDay, records);
      if (!fault.empty()) {
        sink.Show({fault, MessageIcon::Warning, recorderFile});
        return false;
      }
      open.neighbours.push_back(std::move(records));
    }
    open.neighboursRead = true;
  }
  return true;
}

std::set<std::string>& ArchiveWriter::StationStreams(const ChannelCodes& codes, int year) {
  const std::string folder = StationFolder(archive_, codes, year);
  const auto known = stationStreams_.find(folder);
  if (known != stationStreams_.end()) return known->second;
  std::set<std::string>& streams = stationStreams_[folder];
  // Day files NET.STA.LOC.CHAN.D.YEAR.DAY in the channel folders CHAN.D; hidden lock and
  // temporary files start with a dot.
  const std::string prefix = codes.network + '.' + codes.station + '.';
  platform::DirectorySearch channels;
  platform::DirectoryEntry channel;
  if (!channels.Open(folder)) return streams;
  while (channels.Next(channel)) {
    if (!channel.isFolder || channel.name.size() < 3 ||
        channel.name.compare(channel.name.size() - 2, 2, ".D") != 0) {
      continue;
    }
    platform::DirectorySearch files;
    platform::DirectoryEntry entry;
    if (!files.Open(folder + platform::kPathSeparator + channel.name)) continue;
    while (files.Next(entry)) {
      if (entry.isFolder || entry.name.rfind(prefix, 0) != 0) continue;
      // LOC.CHAN.D.YEAR.DAY after the prefix.
      const std::string rest = entry.name.substr(prefix.size());
      const std::size_t dot = rest.find('.');
      if (dot == std::string::npos) continue;
      const std::size_t end = rest.find('.', dot + 1);
      if (end == std::string::npos || rest.compare(end, 3, ".D.") != 0) continue;
      streams.insert(prefix + rest.substr(0, end));
    }
  }
  return streams;
}

bool ArchiveWriter::KnownStreams(const EncodedFile& file, MessageSink& sink,
                                 const char* recorderFile) {
  const int firstYear = file.days.front().day.year;
  const int lastYear = file.days.back().day.year;
  std::set<std::string> held;
  for (int year = firstYear - 1; year <= lastYear + 1; ++year) {
    const std::set<std::string>& streams = StationStreams(file.codes, year);
    held.insert(streams.begin(), streams.end());
  }
  const std::string stream = file.codes.network + '.' + file.codes.station + '.' +
                             file.codes.location + '.' + file.codes.channel;
  bool missing = false;
  for (const char component : std::string_view(kComponentLetters)) {
    missing |= held.erase(stream + component) == 0;
  }
  if (!missing) return true;
  // `held` now names the station's other streams: those a slip of a code would have meant.
  std::string text;
  if (!held.empty() && !saidStreams_.count(stream)) {
    // The codes typed that differ from those of a stream held: one of the same channel under
    // another location, else one of the same location under another channel, else any.
    const std::size_t station = file.codes.network.size() + file.codes.station.size() + 2;
    std::string location, channel;
    int nearness = -1;
    for (const std::string& other : held) {
      const std::size_t dot = other.find('.', station);
      const std::string otherLocation = other.substr(station, dot - station);
      const std::string otherChannel = other.substr(dot + 1, other.size() - dot - 2);
      const int near = otherChannel == file.codes.channel     ? 2
                       : otherLocation == file.codes.location ? 1
                                                              : 0;
      if (near > nearness) {
        nearness = near;
        location = otherLocation;
        channel = otherChannel;
      }
    }
    std::string hint;
    if (location != file.codes.location) {
      hint += " --location " + (location.empty() ? std::string("\"\"") : location);
    }
    if (channel != file.codes.channel) hint += " --channel " + channel;
    text = "The archive holds no " + stream + "? but";
    const char* separator = " ";
    for (const std::string& other : held) {
      text += separator + other;
      separator = ", ";
    }
    text += hint.empty() ? std::string(".") : "; did you mean" + hint + "?";
  }
  if (fillOnly_) {
    if (text.empty()) text = "The archive holds no " + stream + "?.";
    sink.Show({text + " With --fill-only nothing of the recording is archived.",
               MessageIcon::Warning, recorderFile});
    return false;
  }
  if (!text.empty()) {
    saidStreams_.insert(stream);
    sink.Show({text, MessageIcon::Note, recorderFile});
  }
  return true;
}

bool ArchiveWriter::OneRatePerStream(const EncodedFile& file, std::int32_t rate, MessageSink& sink,
                                     const char* recorderFile) const {
  for (std::size_t p = 0; p < file.shares.size(); ++p) {
    const std::string& path = file.shares[p].dayFile;
    const OpenDayFile& open = open_.at(path);
    std::optional<std::int32_t> other = open.file->OtherRate(rate);
    std::string where = path;
    for (const NeighbourRecords& neighbour : open.neighbours) {
      if (other) break;
      // A neighbour this run holds open may have records added already.
      const auto held = open_.find(neighbour.path);
      if (held != open_.end()) other = held->second.file->OtherRate(rate);
      for (const std::int32_t r : neighbour.rates) {
        if (!other && r != rate) other = r;
      }
      where = neighbour.path;
    }
    if (other) {
      sink.Show({"The recording's " + std::to_string(rate) +
                     " samples per second differ from the " + std::to_string(*other) +
                     " samples per second of " + TrimmedChannel(file, p) + " in " + where +
                     "; file not archived!",
                 MessageIcon::Warning, recorderFile});
      return false;
    }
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
