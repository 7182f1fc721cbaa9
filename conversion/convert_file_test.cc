/*
 * Tests the conversion of a recorder file into its three MiniSEED outputs, from the finished files
 * back to the input samples. Most tests synthesise a recording from known samples, write it to a
 * temporary folder, convert it through the fixture, then read the outputs back and compare them
 * with those samples. The rest provoke a failure, a refusal or an abandonment and check the
 * outcome, the messages and what is left in the day folder. A test's conversions share one
 * workspace and one sink, so paths, buffers and messages carry over from one conversion to the
 * next unless they are set again or cleared.
 */
#include "conversion/convert_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/file_system.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/conversion_fixture.h"
#include "tests/support/example_station.h"
#include "tests/support/mseed_reader.h"
#include "tests/support/raw_samples.h"
#include "tests/support/recording_sink.h"
#include "tests/support/sample_collector.h"
#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova {
namespace {

using synth::RecorderHeader;

// The input samples of one recording, kept by the test as the expected content of its outputs. The
// tests give the three components equal lengths.
struct Components {
  std::vector<std::int32_t> z, n, e;
};

// Adds to the fixture the writing of recorder files and the checking of finished outputs.
// ExpectOutputs is the main check: it compares the decoded outputs with the same Components that
// WriteRecorder was given.
class ConvertFileTest : public testing::ConversionFixture {
 protected:
  // The header is given as station, date as day, month, year, time and sample rate: "290805" is 29
  // August 2005. The returned path is what the tests pass to Convert and expect as the subject of
  // messages.
  std::string WriteRecorder(const std::string& name, const RecorderHeader& header,
                            const Components& c) {
    std::string path = temp / name;
    EXPECT_TRUE(synth::WriteFileBytes(path, synth::BuildRecorderFile(header, c.z, c.n, c.e)));
    return path;
  }

  std::string WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::string path = temp / name;
    EXPECT_TRUE(synth::WriteFileBytes(path, bytes));
    return path;
  }

  // The names in `folder`, hidden ones included.
  static std::set<std::string> Listing(const std::string& folder) {
    // A set, because the directory iterator yields names in no particular order and the tests
    // compare whole listings.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // `day` is the name of the day folder, the day of the year in three digits: 29 August 2005 is
  // "241".
  std::string OutputPath(const std::string& day, const std::string& name) const {
    return destination + "/" + day + "/" + name;
  }

  // Every output decodes with libmseed to the input samples, as one trace starting at `start`.
  void ExpectOutputs(const std::string& day, const std::string& prefix, const Components& c,
                     std::int64_t start, double rate) {
    // Letters and samples share the index k in the order Z, N, E, which is also the order of
    // outputPaths and partPaths.
    const char letters[] = {'Z', 'N', 'E'};
    const std::vector<std::int32_t>* samples[] = {&c.z, &c.n, &c.e};
    for (int k = 0; k < 3; ++k) {
      const std::string path = OutputPath(day, prefix + ".HH" + letters[k] + ".mseed");
      auto decoded = testing::ReadMseedFile(path);
      EXPECT_TRUE(decoded.Clean()) << path << ": " << decoded.error;
      EXPECT_TRUE(*samples[k] == decoded.samples) << path;
      // One trace means that each record starts where the one before it ended: a gap or an overlap
      // would split the samples into several traces.
      EXPECT_EQ(decoded.traceCount, 1) << path;
      // Guards records[0] below. A failed ASSERT leaves only this helper, not the test that called
      // it.
      ASSERT_FALSE(decoded.records.empty()) << path;
      EXPECT_EQ(decoded.records[0].startTime, start) << path;
      // Sequence numbers start again at 1 in each output file.
      int sequence = 1;
      for (const auto& record : decoded.records) {
        EXPECT_EQ(record.sequenceNumber, sequence++);
        // Station, network, encoding, byte order and record length are fixed here, so this check
        // suits only recordings converted under station ABC with the workspace's record format
        // left as the fixture sets it. Encoding 10 is Steim-1 in the SEED standard.
        EXPECT_EQ(record.station, "ABC");
        EXPECT_EQ(record.network, "XY");
        EXPECT_EQ(record.channel, std::string("HH") + letters[k]);
        EXPECT_EQ(record.sampleRate, rate);
        EXPECT_EQ(record.encoding, 10);
        EXPECT_EQ(record.byteOrder, 0);
        EXPECT_EQ(record.recordLength, 4096);
      }
    }
  }

  // The temporary folder itself, used as an input path that names a directory. `temp` is
  // inherited, so it is constructed before this initialiser reads it.
  std::string source = temp.path();
};

TEST_F(ConvertFileTest, ConvertsTheThreeComponentsIntoTheDayFolder) {
  // Each component gets different data, so outputs written under each other's names would fail the
  // comparison.
  Components c{synth::TypicalNoise(40'000, 1), synth::MixedDifferences(40'000, 2),
               synth::FullScaleExtremes(40'000, 3)};
  std::string path = WriteRecorder("X0001143.R01", {"ABC", "290805", "092615", 100}, c);
  EXPECT_EQ(Convert(path), FileOutcome::kConverted);
  EXPECT_TRUE(sink.messages.empty());
  // The count is per component: 40,000, not the 120,000 samples of the whole file.
  EXPECT_EQ(workspace.nSampleCount, 40'000);
  ExpectOutputs("241", "ABC_XY_050829_092615", c, testing::HpTime(2005, 241, 9, 26, 15, 0), 100);
}

TEST_F(ConvertFileTest, TimesStayContiguousAcrossTheYearAndAtOddRates) {
  // 23:59:50 on 31 December 2005 at 128 samples per second: records cross into 2006.
  Components c{synth::TypicalNoise(30'000, 4), synth::TypicalNoise(30'000, 5),
               synth::Constant(30'000, -3)};
  // Midnight falls after 10 seconds, at sample 1280 of 30,000, yet the outputs stay in the folder
  // of the start day, 365. A sample at this rate lasts 7812.5 microseconds, which is no whole
  // number of the 100 microsecond ticks of record times, so start times have to be worked out from
  // the sample index to stay contiguous.
  std::string path = WriteRecorder("a.r01", {"ABC", "311205", "235950", 128}, c);
  EXPECT_EQ(Convert(path), FileOutcome::kConverted);
  ExpectOutputs("365", "ABC_XY_051231_235950", c, testing::HpTime(2005, 365, 23, 59, 50, 0), 128);
}

// Day folders are named with three digits: 1 January is 001.
TEST_F(ConvertFileTest, ARecordingOfTheFirstOfJanuaryGoesToDayFolder001) {
  Components c{synth::TypicalNoise(500, 18), synth::Constant(500, 1), synth::Constant(500, 2)};
  std::string path = WriteRecorder("j.r01", {"ABC", "010106", "000000", 100}, c);
  EXPECT_EQ(Convert(path), FileOutcome::kConverted);
  ExpectOutputs("001", "ABC_XY_060101_000000", c, testing::HpTime(2006, 1, 0, 0, 0, 0), 100);
}

TEST_F(ConvertFileTest, ShortFileAfterLongOneHoldsOnlyItsOwnSamples) {
  Components longOne{synth::TypicalNoise(20'000, 9), synth::TypicalNoise(20'000, 10),
                     synth::TypicalNoise(20'000, 11)};
  Components shortOne{synth::Constant(5, 1), synth::Constant(5, 2), synth::Constant(5, 3)};
  EXPECT_EQ(Convert(WriteRecorder("long.r01", {"ABC", "290805", "092615", 100}, longOne)),
            FileOutcome::kConverted);
  // The workspace still holds the 20,000 samples per component of the previous file. The five
  // samples of this one must be all that reaches its outputs.
  EXPECT_EQ(Convert(WriteRecorder("short.r01", {"ABC", "300805", "000000", 100}, shortOne)),
            FileOutcome::kConverted);
  ExpectOutputs("242", "ABC_XY_050830_000000", shortOne, testing::HpTime(2005, 242, 0, 0, 0, 0),
                100);
}

TEST_F(ConvertFileTest, ConvertingTwiceReplacesTheOutputs) {
  Components c{synth::TypicalNoise(9000, 12), synth::TypicalNoise(9000, 13),
               synth::TypicalNoise(9000, 14)};
  std::string path = WriteRecorder("x.r01", {"ABC", "290805", "092615", 100}, c);
  EXPECT_EQ(Convert(path), FileOutcome::kConverted);
  // The second conversion finds outputs with the same samples at the same times, which counts as
  // nothing lost, so it replaces them rather than refusing the file.
  EXPECT_EQ(Convert(path), FileOutcome::kConverted);
  ExpectOutputs("241", "ABC_XY_050829_092615", c, testing::HpTime(2005, 241, 9, 26, 15, 0), 100);
}

TEST_F(ConvertFileTest, StationCodeOfTheUser) {
  Components c{synth::Constant(10, 0), synth::Constant(10, 0), synth::Constant(10, 0)};
  // The recorded code contains a slash, which would act as a folder separator in an output name.
  // The code passed to Convert must take its place.
  std::string path = WriteRecorder("s.r01", {"A/B", "290805", "092615", 100}, c);
  EXPECT_EQ(Convert(path, {true, "ABC"}), FileOutcome::kConverted);
  // E takes its final name last, after Z and N, so its presence shows that the renaming got to the
  // end.
  EXPECT_TRUE(testing::FileExists(OutputPath("241", "ABC_XY_050829_092615.HHE.mseed")));
}

TEST_F(ConvertFileTest, FilesThatCannotBeOpened) {
  Components c{synth::Constant(5, 0), synth::Constant(5, 0), synth::Constant(5, 0)};
  std::string locked = WriteRecorder("locked.r01", {"ABC", "290805", "092615", 100}, c);
  // A flock lock belongs to the open file description, so this one conflicts with the conversion's
  // own open even within the same process.
  int holder = ::open(locked.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  const std::string fifo = temp / "fifo.r01";
  // Opening a FIFO for reading normally waits for a writer, and there is none here: the conversion
  // has to fail at once instead of hanging.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  // Each with the system's reason.
  const std::pair<std::string, std::string> cases[] = {
      {temp / "missing.r01", "No such file or directory."},
      {locked, "In use by another program."},
      {source, "Is a directory."},
      {fifo, "Invalid argument."},
  };
  for (const auto& [path, reason] : cases) {
    // Each case expects exactly one message, so those of the case before must go first.
    sink.messages.clear();
    EXPECT_EQ(Convert(path), FileOutcome::kCannotOpen) << path;
    ASSERT_EQ(sink.Texts(), std::vector<std::string>{"File cannot be opened!"}) << path;
    EXPECT_EQ(sink.messages[0].subject, path);
    EXPECT_EQ(sink.messages[0].detail, reason);
  }
  ::close(holder);
  // Closing the descriptor released the lock. The same file now converts, so the lock was all that
  // stood in the way.
  EXPECT_EQ(Convert(locked), FileOutcome::kConverted);

  // A path too long for the workspace is never cut into another one.
  EXPECT_FALSE(SetFilePath(workspace, std::string(300, 'a')));
  EXPECT_STREQ(workspace.szFilePath, locked.c_str());
}

TEST_F(ConvertFileTest, OutputThatCannotBeOpenedEndsTheFileWithOneMessage) {
  Components c{synth::TypicalNoise(50'000, 15), synth::TypicalNoise(50'000, 16),
               synth::TypicalNoise(50'000, 17)};
  std::string path = WriteRecorder("x.r01", {"ABC", "290805", "092615", 100}, c);
  // The day folder's place is taken by a file: no output can be opened.
  ASSERT_TRUE(synth::WriteFileBytes(destination + "/241", {1}));
  // Z is the first output, and its failure ends the conversion: one message, not one for each
  // component.
  EXPECT_EQ(Convert(path), FileOutcome::kOutputNotWritten);
  ASSERT_EQ(sink.Texts(), std::vector<std::string>{"File cannot be opened!"});
  EXPECT_EQ(sink.messages[0].subject, path);
  // The detail gives the output's final name, not the temporary one being opened, while the
  // subject stays the recorder file.
  EXPECT_EQ(sink.messages[0].detail,
            OutputPath("241", "ABC_XY_050829_092615.HHZ.mseed") + ": Not a directory.");
}

TEST_F(ConvertFileTest, FileErrorReachesTheCaller) {
  Components c{synth::Constant(5, 0), synth::Constant(5, 0), synth::Constant(5, 0)};
  std::string path = WriteRecorder("x.r01", {"ABC", "290805", "092615", 100}, c);
  // An old "output file" that cannot be replaced: a non-empty folder in its place.
  const std::string blocker = OutputPath("241", "ABC_XY_050829_092615.HHN.mseed");
  // The day folder is made beforehand so that the blocker can stand in it. The comparison with
  // existing outputs passes over anything that is not a regular file, so the conversion gets as
  // far as the renaming and fails there.
  ASSERT_EQ(::mkdir((destination + "/241").c_str(), 0777), 0);
  ASSERT_EQ(::mkdir(blocker.c_str(), 0777), 0);
  ASSERT_TRUE(synth::WriteFileBytes(blocker + "/inside", {1}));
  try {
    Convert(path);
    // Reached only when Convert returns without throwing.
    FAIL() << "no file error";
  } catch (const platform::FileError& error) {
    EXPECT_EQ(error.path(), blocker);
    EXPECT_NE(std::string(error.what()).find("Cannot replace " + blocker + ": "), std::string::npos)
        << error.what();
  }
  // The outputs take their names in the order Z, N, E: Z had, E never did; no temporary file stays.
  EXPECT_TRUE(testing::FileExists(OutputPath("241", "ABC_XY_050829_092615.HHZ.mseed")));
  EXPECT_FALSE(testing::FileExists(OutputPath("241", "ABC_XY_050829_092615.HHE.mseed")));
  // The listing includes hidden names, so a temporary file left behind would show up. The HHN
  // entry is the blocking folder itself.
  EXPECT_EQ(
      Listing(destination + "/241"),
      (std::set<std::string>{"ABC_XY_050829_092615.HHN.mseed", "ABC_XY_050829_092615.HHZ.mseed"}));
}

// Accepts or refuses the outputs, after checking that they are the three complete temporary files
// beside their final names, holding the recorder file's samples.
class CheckingInspector : public OutputInspector {
 public:
  explicit CheckingInspector(bool bAccept) : bAccept_(bAccept) {}
  bool InspectOutputs(const ConversionWorkspace& workspace, const char* const paths[3],
                      MessageSink& sink) override {
    for (int k = 0; k < 3; ++k) {
      // The expected samples come from the file image still in the workspace, so this also checks
      // that the input buffer is intact when the inspector is called.
      const std::vector<std::int32_t> samples =
          testing::RawSamples(workspace.pInputBuffer.get(), workspace.dwFileSize, k);
      EXPECT_EQ(std::string(paths[k]), workspace.partPaths[k]);
      // Passes when the final name is free or still holds the text "old". Existence is tested
      // first, so a missing file is not read.
      EXPECT_FALSE(testing::FileExists(workspace.outputPaths[k]) &&
                   testing::ReadFileText(workspace.outputPaths[k]) != "old")
          << "a final name changed before the inspection";
      const auto decoded = testing::ReadMseedFile(paths[k]);
      EXPECT_TRUE(decoded.Clean()) << decoded.error;
      EXPECT_EQ(decoded.samples, samples);
    }
    ++nCalls;
    // A refusing inspector must give the reason itself: the conversion adds no message of its own,
    // and the test expects this text alone.
    if (!bAccept_) sink.Show({"Refused by the inspector."});
    return bAccept_;
  }
  int nCalls = 0;

 private:
  bool bAccept_;
};

// Whatever stood under the final names stays until all three new outputs are complete and
// accepted; a refusal, a failure or an abandonment leaves it, and no temporary file, behind.
TEST_F(ConvertFileTest, OutputsAppearWholeOrNotAtAll) {
  Components c{synth::TypicalNoise(20'000, 21), synth::TypicalNoise(20'000, 22),
               synth::TypicalNoise(20'000, 23)};
  const std::string path = WriteRecorder("x.r01", {"ABC", "290805", "092615", 100}, c);
  const std::string stem = "ABC_XY_050829_092615";
  const std::set<std::string> finals = {stem + ".HHE.mseed", stem + ".HHN.mseed",
                                        stem + ".HHZ.mseed"};
  ASSERT_EQ(::mkdir((destination + "/241").c_str(), 0777), 0);
  for (const std::string& name : finals) {
    // Three bytes are no MiniSEED record, so the comparison finds the old output unreadable and
    // lets it be replaced without a message. That is why the accepted case expects no texts.
    ASSERT_TRUE(synth::WriteFileBytes(OutputPath("241", name), {'o', 'l', 'd'}));
  }
  std::atomic<bool> abandon{false};
  CheckingInspector refusing(false), accepting(true);
  struct Case {
    const char* what;
    OutputInspector* inspector;
    bool bAbandon;
    FileOutcome result;
    std::vector<std::string> texts;
  } cases[] = {
      {"refused", &refusing, false, FileOutcome::kOutputsRefused, {"Refused by the inspector."}},
      {"abandoned", nullptr, true, FileOutcome::kAbandoned, {}},
      {"accepted", &accepting, false, FileOutcome::kConverted, {}},
  };
  // The order matters: the refused and abandoned cases need the "old" files in place, and the
  // accepted one, which replaces them, comes last.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    sink.messages.clear();
    // Set before the conversion starts, so it is found before the first record is written.
    abandon = k.bAbandon;
    ASSERT_TRUE(SetFilePath(workspace, path));
    EXPECT_EQ(ConvertFile(workspace, sink, {}, k.inspector, &abandon), k.result);
    EXPECT_EQ(sink.Texts(), k.texts);
    // The same three names are expected in every case, as the new outputs take the names of the
    // old. Only the contents tell whether a replacement took place.
    EXPECT_EQ(Listing(destination + "/241"), finals);
    if (k.result != FileOutcome::kConverted) {
      for (const std::string& name : finals) {
        EXPECT_EQ(testing::ReadFileText(OutputPath("241", name)), "old") << name;
      }
    }
  }
  // One call covers all three outputs, and the abandoned case has no inspector.
  EXPECT_EQ(refusing.nCalls, 1);
  EXPECT_EQ(accepting.nCalls, 1);
  ExpectOutputs("241", stem, c, testing::HpTime(2005, 241, 9, 26, 15, 0), 100.0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(std::string(workspace.outputPaths[k]),
              OutputPath("241", stem + ".HH" + "ZNE"[k] + ".mseed"));
  }
}

TEST_F(ConvertFileTest, AnObserverSeesEachSampleOnceInOrder) {
  // The encoders read a few samples again at the edge of each stretch they work out; the observer
  // sees every sample of each component once, whatever the encoding and record length.
  Components c{synth::TypicalNoise(25'000, 21), synth::MixedDifferences(25'000, 22),
               synth::FullScaleExtremes(25'000, 23)};
  const std::string path = WriteRecorder("o.r01", {"ABC", "290805", "092615", 100}, c);
  // The second pass meets the first pass's outputs in another record length, encoding and byte
  // order. They are compared by decoded samples and times, not by bytes alone, so they count as
  // the same recording and are replaced.
  for (const RecordFormat format :
       {RecordFormat{}, RecordFormat{512, SteimEncoding::kSteim2, ByteOrder::kBig}}) {
    SCOPED_TRACE(EncodingName(format.encoding));
    testing::SampleCollector collector;
    // The workspace keeps a bare pointer to a collector that lives for one pass, so each pass must
    // set its own before converting.
    workspace.sampleObserver = &collector;
    workspace.recordFormat = format;
    ASSERT_EQ(Convert(path), FileOutcome::kConverted);
    ASSERT_EQ(collector.files.size(), 1u);
    const testing::SampleCollector::File& seen = collector.files.front();
    EXPECT_EQ(seen.path, path);
    EXPECT_TRUE(seen.inOrder);
    EXPECT_TRUE(seen.withinExtremes);
    EXPECT_TRUE(seen.complete);
    EXPECT_TRUE(seen.components[0] == c.z);
    EXPECT_TRUE(seen.components[1] == c.n);
    EXPECT_TRUE(seen.components[2] == c.e);
  }
  // A conversion that ends early never says its file was complete.
  testing::SampleCollector collector;
  workspace.sampleObserver = &collector;
  const std::atomic<bool> abandon{true};
  ASSERT_TRUE(SetFilePath(workspace, path));
  EXPECT_EQ(ConvertFile(workspace, sink, {}, nullptr, &abandon), FileOutcome::kAbandoned);
  // The observer is told of the file even though the conversion is abandoned before its first
  // record; only the completion is withheld.
  ASSERT_EQ(collector.files.size(), 1u);
  EXPECT_FALSE(collector.files.front().complete);
  // The workspace outlives this local collector and must not keep pointing to it.
  workspace.sampleObserver = nullptr;
}

TEST_F(ConvertFileTest, ConvertingAllocatesNothingOnAWarmWorkspace) {
  Components c{synth::TypicalNoise(100'000, 18), synth::TypicalNoise(100'000, 19),
               synth::TypicalNoise(100'000, 20)};
  std::string path = WriteRecorder("x.r01", {"ABC", "290805", "092615", 100}, c);
  // The first conversion does the allocating that a fresh workspace needs and leaves outputs
  // behind. The counted one compares its records with these byte for byte, and equal records need
  // no decoding and so no sample vector.
  ASSERT_EQ(Convert(path), FileOutcome::kConverted);
  testing::StartCountingAllocations();
  // Called directly, with the path the first conversion left in szFilePath, so that only the
  // conversion itself is counted.
  const FileOutcome result = ConvertFile(workspace, sink);
  // Counting stops before the expectations, whose own allocations would otherwise be included.
  const long nAllocations = testing::StopCountingAllocations();
  EXPECT_EQ(result, FileOutcome::kConverted);
  EXPECT_EQ(nAllocations, 0);
}

}  // namespace
}  // namespace sismova
