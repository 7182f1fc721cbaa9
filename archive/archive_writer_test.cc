#include "archive/archive_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "archive/archive_record.h"
#include "archive/sample_digest.h"
#include "fieldtools/mseed_decoder.h"
#include "tests/support/mseed_reader.h"
#include "tests/support/recording_sink.h"
#include "tests/support/sample_collector.h"
#include "tests/support/snapshot.h"
#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova::archive {
namespace {

constexpr std::int32_t kRate = 100;

// One reading of the ground: the sample of `component` at `time`, the same whichever recorder
// file holds it. Small steps, so records hold thousands of samples, with a larger one now and then.
std::int32_t Ground(int component, Ticks time) {
  const std::uint64_t n = static_cast<std::uint64_t>(time / (kTicksPerSecond / kRate));
  const std::uint64_t h = (n * 2654435761u + static_cast<std::uint64_t>(component) * 40503u) >> 7;
  return static_cast<std::int32_t>(h % 97) - 48 + (h % 1009 == 0 ? 20000 : 0);
}

std::vector<std::int32_t> GroundSeries(int component, Ticks from, Ticks to) {
  std::vector<std::int32_t> series;
  for (Ticks t = from; t < to; t += kTicksPerSecond / kRate) series.push_back(Ground(component, t));
  return series;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  const std::string text = testing::ReadFileText(path);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::int64_t HpTimeOf(Ticks t) {
  return testing::HpTime(1970, 1, 0, 0, 0, 0) + t * 100;
}

// A recorder file as the workspace holds it once decoded.
struct Recording {
  std::string name;
  int year, dayOfYear, hour, minute, second;
  std::int32_t count;
  std::int32_t distortion = 0;  // added to every sample: another instrument's values
  Ticks Start() const { return TicksOf(year, dayOfYear, hour, minute, second); }
};

class ArchiveWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(AllocateWorkspace(workspace, sink)); }

  // Loads `recording` into `ws` as loading and the header parse leave it.
  static void Load(ConversionWorkspace& ws, const std::string& path, const Recording& recording) {
    std::snprintf(ws.szFilePath, sizeof ws.szFilePath, "%s", path.c_str());
    std::strcpy(ws.szStationCode, "ABC");
    std::memcpy(ws.szNetworkCode, "XY", 2);
    std::strcpy(ws.szChannelId, "HH");
    ws.wYear = static_cast<std::int16_t>(recording.year);
    ws.wDayOfYear = static_cast<std::int16_t>(recording.dayOfYear);
    ws.bHour = static_cast<std::uint8_t>(recording.hour);
    ws.bStartMinute = static_cast<std::uint8_t>(recording.minute);
    ws.bStartSecond = static_cast<std::uint8_t>(recording.second);
    ws.nSampleRate = kRate;
    ws.nSampleCount = recording.count;
    std::vector<std::int32_t> components[3];
    for (int c = 0; c < 3; ++c) {
      for (std::int32_t i = 0; i < recording.count; ++i) {
        components[c].push_back(Ground(c, recording.Start() + i * kTicksPerSecond / kRate) +
                                recording.distortion);
      }
    }
    // The samples stand in the input buffer as a recorder file holds them; the header fields above
    // are what a parse of its header gives.
    const std::vector<std::uint8_t> bytes =
        synth::BuildRecorderFile({}, components[0], components[1], components[2]);
    std::memcpy(ws.pInputBuffer.get(), bytes.data(), bytes.size());
    ws.dwFileSize = static_cast<std::uint32_t>(bytes.size());
    ws.nDataBytes = static_cast<std::int32_t>(ws.dwFileSize - kRecorderHeaderSize);
    FillRecording(ws);
  }

  // Adds the recordings in this order in one run (one writer) and commits, every day file read
  // back and verified before it replaces the one before.
  std::vector<PlanResult> Run(const std::vector<Recording>& recordings,
                              const std::string& location = "00") {
    ArchiveWriter writer(root, location, true);
    std::vector<PlanResult> results;
    for (const Recording& recording : recordings) {
      Load(workspace, "/card/" + recording.name, recording);
      results.push_back(writer.AddLoadedFile(workspace, sink));
    }
    EXPECT_TRUE(writer.CommitAll(sink));
    return results;
  }

  std::string DayFile(const char* channel, YearDay day, const std::string& location = "00") {
    return DayFilePath(root, {"XY", "ABC", location, channel}, day);
  }

  // Checks the day file of `channel` and `day` against the ground from `from` to `to`: one trace,
  // records in time order, every sample. Records are numbered by their place when each run added
  // after what the day file held (`numberedByPlace`); a run that adds before a day file's records
  // keeps theirs byte for byte, numbers included, and numbers its own by their place then.
  void ExpectDayFile(const char* channel, YearDay day, Ticks from, Ticks to,
                     bool numberedByPlace = true) {
    const std::string path = DayFile(channel, day);
    const testing::DecodedStream stream = testing::ReadMseedFile(path);
    ASSERT_TRUE(stream.Clean()) << path << ": " << stream.error;
    EXPECT_EQ(stream.traceCount, 1) << path;
    const int component = channel[2] == 'Z' ? 0 : channel[2] == 'N' ? 1 : 2;
    EXPECT_EQ(stream.samples, GroundSeries(component, from, to)) << path;
    ASSERT_FALSE(stream.records.empty());
    EXPECT_EQ(stream.records.front().startTime, HpTimeOf(from)) << path;
    for (std::size_t i = 0; i < stream.records.size(); ++i) {
      const testing::DecodedRecord& record = stream.records[i];
      if (numberedByPlace) {
        EXPECT_EQ(record.sequenceNumber, static_cast<int>(i + 1));
      } else {
        EXPECT_GE(record.sequenceNumber, 1);
        EXPECT_LE(record.sequenceNumber, static_cast<int>(stream.records.size()));
      }
      EXPECT_EQ(record.location, "00");
      EXPECT_EQ(record.channel, channel);
      if (i > 0) {
        EXPECT_GT(record.startTime, stream.records[i - 1].startTime) << path << " " << i;
      }
    }
  }

  testing::TempDir archive;
  std::string root = archive.path();
  ConversionWorkspace workspace;
  testing::RecordingSink sink;
};

TEST_F(ArchiveWriterTest, FilesCrossingMidnightSplitExactly) {
  struct Case {
    Recording recording;
    YearDay before, after;
  };
  const Case cases[] = {
      {{"X0001.R01", 2005, 241, 23, 55, 0, 60000}, {2005, 241}, {2005, 242}},
      {{"leap.R01", 2004, 60, 23, 59, 0, 12000}, {2004, 60}, {2004, 61}},
      {{"leapend.R01", 2004, 366, 23, 59, 0, 12000}, {2004, 366}, {2005, 1}},
      {{"end.R01", 2005, 365, 23, 59, 0, 12000}, {2005, 365}, {2006, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recording.name);
    EXPECT_EQ(Run({c.recording}), std::vector{PlanResult::kNewSamples});
    EXPECT_TRUE(sink.messages.empty());
    const Ticks midnight = TicksOf(c.after.year, c.after.dayOfYear, 0, 0, 0);
    const Ticks end = c.recording.Start() + c.recording.count * (kTicksPerSecond / kRate);
    for (const char* channel : {"HHZ", "HHN", "HHE"}) {
      ExpectDayFile(channel, c.before, c.recording.Start(), midnight);
      ExpectDayFile(channel, c.after, midnight, end);
    }
  }
}

TEST_F(ArchiveWriterTest, EachComponentIsSeenOnceWholeAndItsFullScaleNoted) {
  // Each component is decoded once for all its days' shares; the observer sees it once, whole.
  const Recording crossing{"x.r01", 2026, 74, 23, 59, 30, 6'000};
  Load(workspace, "/card/x.r01", crossing);
  testing::SampleCollector collector;
  workspace.sampleObserver = &collector;
  EncodedFile file;
  EncodeForArchive(workspace, root, "00", false, file);
  workspace.sampleObserver = nullptr;
  ASSERT_EQ(file.days.size(), 2u);
  ASSERT_EQ(collector.files.size(), 1u);
  const testing::SampleCollector::File& seen = collector.files.front();
  EXPECT_EQ(seen.path, "/card/x.r01");
  EXPECT_TRUE(seen.inOrder);
  EXPECT_TRUE(seen.withinExtremes);
  EXPECT_TRUE(seen.complete);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(seen.components[c],
              GroundSeries(c, crossing.Start(), crossing.Start() + 60 * kTicksPerSecond));
  }
  // Full scale is noted while each component is at hand, for the field tools: none here; every
  // component of a recording near the lower limit reaches it now and then.
  EXPECT_TRUE(workspace.recording.fullScaleKnown);
  for (const bool fullScale : workspace.recording.fullScale) EXPECT_FALSE(fullScale);
  Recording low = crossing;
  low.distortion = -8'388'608 + 48;
  Load(workspace, "/card/low.r01", low);
  EXPECT_FALSE(workspace.recording.fullScaleKnown);
  EncodeForArchive(workspace, root, "00", false, file);
  EXPECT_TRUE(workspace.recording.fullScaleKnown);
  for (const bool fullScale : workspace.recording.fullScale) EXPECT_TRUE(fullScale);
}

TEST_F(ArchiveWriterTest, FilesFoundOutOfOrderLandInTimeOrder) {
  Run({{"b.R01", 2005, 241, 10, 10, 0, 60000},
       {"c.R01", 2005, 241, 10, 20, 0, 60000},
       {"a.R01", 2005, 241, 10, 0, 0, 60000}});
  ExpectDayFile("HHN", {2005, 241}, TicksOf(2005, 241, 10, 0, 0), TicksOf(2005, 241, 10, 30, 0));
}

TEST_F(ArchiveWriterTest, RunningTwiceChangesNothingAndAPartialArchiveIsCompleted) {
  const std::vector<Recording> day = {{"a.R01", 2005, 241, 23, 40, 0, 60000},
                                      {"b.R01", 2005, 241, 23, 50, 0, 60000},
                                      {"c.R01", 2005, 242, 0, 0, 0, 60000}};
  Run({day[0], day[2]});
  Run(day);
  ExpectDayFile("HHZ", {2005, 241}, day[0].Start(), TicksOf(2005, 242, 0, 0, 0));
  const std::vector<std::uint8_t> completed = ReadBytes(DayFile("HHZ", {2005, 241}));
  // The same as the archive built in one go.
  testing::TempDir other;
  root = other.path();
  EXPECT_EQ(Run(day), std::vector(3, PlanResult::kNewSamples));
  EXPECT_EQ(ReadBytes(DayFile("HHZ", {2005, 241})), completed);
  const std::vector<std::uint8_t> nextDay = ReadBytes(DayFile("HHZ", {2005, 242}));
  EXPECT_EQ(Run(day), std::vector(3, PlanResult::kNothingNew));
  EXPECT_EQ(ReadBytes(DayFile("HHZ", {2005, 241})), completed);
  EXPECT_EQ(ReadBytes(DayFile("HHZ", {2005, 242})), nextDay);
  EXPECT_TRUE(sink.messages.empty());
}

TEST_F(ArchiveWriterTest, FilesOfOneBatchMeetingEachOther) {
  // The second a.R01 is a copy found in another folder; longer.R01 holds the same ground as a and
  // b with five minutes more; other.R01 meets a's samples with its own values. Each is checked
  // against records added in this run, not yet written.
  const Recording a{"a.R01", 2005, 241, 23, 0, 0, 60000};
  Recording other{"other.R01", 2005, 241, 23, 5, 0, 1000};
  other.distortion = -1;
  EXPECT_EQ(Run({a,
                 {"b.R01", 2005, 241, 23, 10, 0, 60000},
                 a,
                 {"longer.R01", 2005, 241, 23, 5, 0, 120000},
                 other}),
            (std::vector{PlanResult::kNewSamples, PlanResult::kNewSamples, PlanResult::kNothingNew,
                         PlanResult::kNewSamples, PlanResult::kOverlap}));
  ExpectDayFile("HHZ", {2005, 241}, a.Start(), TicksOf(2005, 241, 23, 25, 0));
}

TEST_F(ArchiveWriterTest, OtherValuesOnArchivedTimesAreRefusedWhole) {
  Run({{"a.R01", 2005, 241, 23, 50, 0, 60000}});
  const std::vector<std::uint8_t> before = ReadBytes(DayFile("HHE", {2005, 241}));
  const std::vector<std::uint8_t> beforeNext = ReadBytes(DayFile("HHZ", {2005, 242}));
  // Another instrument under the same codes, from 23:55 on: its first five minutes meet the
  // archived samples, its last five would be new.
  Recording other{"other.R01", 2005, 241, 23, 55, 0, 60000};
  other.distortion = 3;
  EXPECT_EQ(Run({other}), std::vector{PlanResult::kOverlap});
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].subject, "/card/other.R01");
  EXPECT_EQ(sink.messages[0].text, "Samples overlap other data in " + DayFile("HHZ", {2005, 241}) +
                                       " from 2005-08-29T23:55:00.0000Z to "
                                       "2005-08-29T23:59:59.9900Z; file not archived!");
  EXPECT_EQ(ReadBytes(DayFile("HHE", {2005, 241})), before);
  EXPECT_EQ(ReadBytes(DayFile("HHZ", {2005, 242})), beforeNext);
  // Nothing of the refused file, nor its lock or temporary files, is left in the day folder.
  EXPECT_FALSE(testing::FileExists(DayFile("HHZ", {2005, 243})));
  // Nor a day file, not even an empty one, for the day only it reached.
  for (const char* channel : {"HHZ", "HHN", "HHE"}) {
    EXPECT_FALSE(testing::FileExists(DayFile(channel, {2005, 242}))) << channel;
  }
  EXPECT_FALSE(testing::FileExists(LockFilePath(DayFile("HHZ", {2005, 241}))));
  EXPECT_FALSE(testing::FileExists(TemporaryFilePath(DayFile("HHZ", {2005, 241}))));
}

// Other values one sample apart: on the last archived sample they overlap, one period after it they
// continue the trace. Both in one run (the day file held) and in a later one (read back).
TEST_F(ArchiveWriterTest, OtherValuesOverlapOnTheLastSampleAndFollowOneSampleOn) {
  struct Case {
    std::int32_t archivedSamples;  // from 12:00:00; the other file starts at 12:01:00
    bool oneRun;
    PlanResult other;
  };
  const Case cases[] = {
      {6001, false, PlanResult::kOverlap},
      {6001, true, PlanResult::kOverlap},
      {6000, false, PlanResult::kNewSamples},
      {6000, true, PlanResult::kNewSamples},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.archivedSamples) + (c.oneRun ? " one run" : " two runs"));
    std::filesystem::remove_all(root + "/2005");
    sink.messages.clear();
    const Recording archived{"a.R01", 2005, 241, 12, 0, 0, c.archivedSamples};
    Recording other{"b.R01", 2005, 241, 12, 1, 0, 3000};
    other.distortion = 5;
    const std::vector<PlanResult> results =
        c.oneRun ? Run({archived, other}) : (Run({archived}), Run({other}));
    EXPECT_EQ(results.back(), c.other);
    EXPECT_EQ(sink.messages.size(), c.other == PlanResult::kOverlap ? 1u : 0u);
    const testing::DecodedStream stream = testing::ReadMseedFile(DayFile("HHN", {2005, 241}));
    ASSERT_TRUE(stream.Clean()) << stream.error;
    EXPECT_EQ(stream.traceCount, 1);
    EXPECT_EQ(static_cast<std::int32_t>(stream.samples.size()),
              c.archivedSamples + (c.other == PlanResult::kNewSamples ? 3000 : 0));
  }
}

TEST_F(ArchiveWriterTest, TwoRunsAtOnceNeverInterleave) {
  // Two writers, as two processes would be, each with its own workspace, adding overlapping sets
  // of files of one day in opposite orders.
  std::vector<Recording> day;
  for (int i = 0; i < 12; ++i)
    day.push_back({std::to_string(i) + ".R01", 2005, 241, 11, 5 * i, 0, 30000});
  auto run = [&](std::vector<Recording> order) {
    ConversionWorkspace ws;
    testing::RecordingSink runSink;
    ASSERT_TRUE(AllocateWorkspace(ws, runSink));
    ArchiveWriter writer(archive.path(), "00");
    for (const Recording& recording : order) {
      Load(ws, recording.name, recording);
      writer.AddLoadedFile(ws, runSink);
      // Written out after each file, so that the two runs take turns on the day files.
      EXPECT_TRUE(writer.CommitAll(runSink));
    }
    EXPECT_TRUE(runSink.messages.empty());
  };
  std::vector<Recording> reversed(day.rbegin(), day.rend());
  std::thread first(run, day), second(run, reversed);
  first.join();
  second.join();
  ExpectDayFile("HHZ", {2005, 241}, day.front().Start(), day.back().Start() + 300 * kTicksPerSecond,
                false);
}

TEST_F(ArchiveWriterTest, AbandonedDayFilesKeepTheirOldContentAndLeaveNothingBeside) {
  const Recording archived{"a.R01", 2005, 241, 10, 0, 0, 6000};
  Run({archived});
  const auto before = testing::Snapshot(root);
  std::atomic<bool> abandon{false};
  ArchiveWriter writer(root, "00", false, &abandon);
  // b's records outgrow what a day file keeps in memory: they go to its temporary file at once.
  for (const Recording& recording : {archived, Recording{"b.R01", 2005, 241, 11, 0, 0, 600'000}}) {
    Load(workspace, "/card/" + recording.name, recording);
    writer.AddLoadedFile(workspace, sink);
  }
  ASSERT_TRUE(testing::FileExists(TemporaryFilePath(DayFile("HHZ", {2005, 241}))));
  abandon = true;
  EXPECT_FALSE(writer.CommitAll(sink));
  EXPECT_TRUE(sink.messages.empty());
  EXPECT_EQ(testing::Snapshot(root), before);
  // a was in the archive already.
  EXPECT_EQ(writer.AbandonedFiles(), std::set<std::string>{"/card/b.R01"});
}

TEST_F(ArchiveWriterTest, TheLocationCodeIsInRecordsAndNames) {
  Run({{"a.R01", 2005, 241, 12, 0, 0, 1000}}, "");
  const testing::DecodedStream stream = testing::ReadMseedFile(DayFile("HHZ", {2005, 241}, ""));
  ASSERT_TRUE(stream.Clean());
  EXPECT_EQ(stream.records[0].location, "");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.records[0].raw.data()) + 8, 12),
            "ABC    HHZXY");
  // "00" in every record is checked by ExpectDayFile.
}

}  // namespace
}  // namespace sismova::archive

namespace sismova::archive {
namespace {

// A day file verified before its commit: the records as written must be those expected, or the
// day file stays as it was.
TEST_F(ArchiveWriterTest, AVerifiedDayFileThatIsNotAsExpectedIsNotCommitted) {
  Run({{"X0001.R01", 2005, 241, 12, 0, 0, 60000}});
  const std::string written = DayFile("HHZ", {2005, 241});
  const std::vector<std::uint8_t> records = ReadBytes(written);
  const std::size_t count = records.size() / kRecordSize;
  ASSERT_GE(count, 4u);
  // What each record holds, as the archive expects it.
  std::vector<ExpectedRecord> expected;
  std::vector<std::int32_t> samples(fieldtools::kMaxRecordSamples);
  for (std::size_t i = 0; i < count; ++i) {
    RecordSpan span;
    ASSERT_TRUE(ReadRecordSpan(records.data() + i * kRecordSize, span));
    fieldtools::DecodedHeader header;
    ASSERT_EQ(fieldtools::DecodeRecord(records.data() + i * kRecordSize, RecordFormat{}, header,
                                       samples.data()),
              "");
    expected.push_back({span.start, span.rate, span.count,
                        SampleDigest({samples.data(), static_cast<std::size_t>(span.count)})});
  }
  const std::size_t half = count / 2;
  const std::vector<std::uint8_t> firstHalf(records.begin(), records.begin() + half * kRecordSize);

  struct Case {
    const char* name;
    std::function<void(ExpectedRecord&, ChannelCodes&)> change;
    const char* problem;  // empty: commits
  };
  const Case cases[] = {
      {"as written", [](ExpectedRecord&, ChannelCodes&) {}, ""},
      {"other samples", [](ExpectedRecord& r, ChannelCodes&) { r.digest ^= 1; },
       "does not hold the recorder file's samples of that time"},
      {"another count", [](ExpectedRecord& r, ChannelCodes&) { --r.count; },
       "does not hold the recorder file's samples of that time"},
      {"another time", [](ExpectedRecord& r, ChannelCodes&) { r.start += 1; },
       "no record starts at"},
      {"other codes", [](ExpectedRecord&, ChannelCodes& c) { c.location = "01"; },
       " is labelled XY.ABC.00.HHZ"},
  };
  for (const Case& c : cases) {
    const std::string path = root + "/day";
    ASSERT_TRUE(synth::WriteFileBytes(path, firstHalf));
    archive::DayFile file;
    ASSERT_EQ(file.Open(path, false), archive::DayFile::OpenResult::kOpened);
    ChannelCodes codes{"XY", "ABC", "00", "HHZ"};
    std::vector<ExpectedRecord> adding(expected.begin() + half, expected.end());
    c.change(adding.back(), codes);
    file.VerifyWrites(codes);
    for (std::size_t i = half; i < count; ++i) {
      RecordSpan span;
      ASSERT_TRUE(ReadRecordSpan(records.data() + i * kRecordSize, span));
      file.AddRecord(records.data() + i * kRecordSize, span);
      file.Expect(adding[i - half]);
    }
    const bool committed = file.Commit();
    EXPECT_EQ(committed, *c.problem == 0) << c.name;
    EXPECT_NE(file.error().find(c.problem), std::string::npos) << c.name << ": " << file.error();
    EXPECT_EQ(ReadBytes(path), committed ? records : firstHalf) << c.name;
    EXPECT_NE(::access(TemporaryFilePath(path).c_str(), F_OK), 0) << c.name;
    EXPECT_NE(::access(LockFilePath(path).c_str(), F_OK), 0) << c.name;
  }
}

}  // namespace
}  // namespace sismova::archive
