#include "batch/parallel_batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "tests/support/mseed_reader.h"
#include "tests/support/recording_sink.h"
#include "tests/support/snapshot.h"
#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova {
namespace {

using testing::Snapshot;

struct FileStep {
  bool bConverted = false;
  std::vector<std::string> messages;  // "<subject>: <text>", an error icon marked "(error) "
};

std::string Describe(const std::string& subject, const std::string& text, MessageIcon icon,
                     const std::string& detail = {}) {
  return (icon == MessageIcon::Error ? "(error) " : "") + subject + ": " + text +
         (detail.empty() ? "" : " " + detail);
}

// The messages with every mention of `destination` written "DESTINATION", so that batches into
// different folders compare.
std::vector<std::string> WithoutFolder(std::vector<std::string> messages,
                                       const std::string& destination) {
  for (std::string& message : messages) {
    for (std::size_t at; (at = message.find(destination)) != std::string::npos;) {
      message.replace(at, destination.size(), "DESTINATION");
    }
  }
  return messages;
}

// Records every call, checking that the batch makes them one at a time.
class RecordingHost : public ParallelBatchHost {
 public:
  explicit RecordingHost(int nAllowedStarts = -1) : nAllowedStarts_(nAllowedStarts) {}

  bool StopRequested() override {
    Enter();
    const bool bStop = nAllowedStarts_ >= 0 && nAsked++ >= nAllowedStarts_;
    Leave();
    return bStop;
  }
  void FileStarted(std::size_t index) override {
    Enter();
    started.push_back(index);
    Leave();
  }
  void FilesDone(std::int32_t nDone) override {
    Enter();
    done.push_back(nDone);
    Leave();
  }
  void FileReported(std::size_t index, bool bConverted, const std::vector<BatchMessage>& messages,
                    const std::string& outputStem) override {
    Enter();
    reported.push_back(index);
    stems.push_back(outputStem);
    FileStep step{bConverted, {}};
    for (const BatchMessage& m : messages) {
      step.messages.push_back(Describe(m.subject, m.text, m.icon, m.detail));
    }
    steps.push_back(step);
    Leave();
  }

  int nAsked = 0;
  std::vector<std::size_t> started, reported;
  std::vector<std::string> stems;
  std::vector<std::int32_t> done;
  std::vector<FileStep> steps;
  bool bOverlapped = false;

 private:
  void Enter() {
    if (bInside_) bOverlapped = true;
    bInside_ = true;
  }
  void Leave() { bInside_ = false; }

  int nAllowedStarts_;
  bool bInside_ = false;
};

class ParallelBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateWorkspace(workspace, sink));
    ASSERT_EQ(::mkdir(source.c_str(), 0777), 0);
  }

  std::string Write(const std::string& name, const synth::RecorderHeader& header,
                    std::size_t nSamples, std::uint32_t seed) {
    const std::string path = source + "/" + name;
    EXPECT_TRUE(synth::WriteFileBytes(
        path, synth::BuildRecorderFile(header, synth::TypicalNoise(nSamples, seed),
                                       synth::MixedDifferences(nSamples, seed),
                                       synth::Constant(nSamples, 9))));
    return path;
  }

  // A fresh destination folder, with the same obstacle in each: the N output of
  // "blocked.r05" is a folder with a file inside, so deleting the old output fails.
  std::string Destination(const std::string& name) {
    const std::string destination = temp / name;
    EXPECT_TRUE(
        std::filesystem::create_directories(destination + "/241/BLK_XY_050829_000005.HHN.mseed"));
    EXPECT_TRUE(
        synth::WriteFileBytes(destination + "/241/BLK_XY_050829_000005.HHN.mseed/keep", {1}));
    return destination;
  }

  ParallelBatchSettings Settings(const std::string& destination, unsigned nJobs) const {
    return {destination, "XY", "HH", false, "", nJobs};
  }

  testing::TempDir temp;
  const std::string source = temp / "source";
  testing::RecordingSink sink;
  ConversionWorkspace workspace;
};

// Every kind of step a batch has, run by 2, 3 and 8 workers: the output folders, the reports and
// the counts are those of one workspace converting one file after the other.
TEST_F(ParallelBatchTest, OutputsMessagesAndCountsEqualAOneByOneBatch) {
  // Two different recordings whose outputs have the same names; the first is large, so the second
  // would begin while it converts. It must wait for the first to claim the names, and the first,
  // with more samples, keeps them.
  const std::string early = Write("early.r01", {"SAM", "290805", "000000", 100}, 600'000, 1);
  const std::string late = Write("late.r01", {"SAM", "290805", "000000", 100}, 4'000, 2);
  const std::string locked = Write("locked.r03", {"LCK", "290805", "000003", 100}, 2'000, 3);
  std::string deep = source;
  for (int level = 0; level < 3; ++level) {
    deep += "/" + std::string(90, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0777), 0);
  }
  ASSERT_TRUE(synth::WriteFileBytes(source + "/bad.r02", std::vector<std::uint8_t>(500, 7)));
  const SourceFileList files = {
      early,
      late,
      Write("other.r01", {"OTH", "300805", "120000", 200}, 30'000, 4),
      source + "/bad.r02",
      locked,
      source + "/missing.r04",
      Write("blocked.r05", {"BLK", "290805", "000005", 100}, 2'000, 5),
      Write(deep.substr(source.size() + 1) + "/long.r06", {"LNG", "290805", "000006", 100}, 2'000,
            6),
      Write("last.r07", {"LST", "311205", "235959", 50}, 9'000, 7),
  };
  const int holder = ::open(locked.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  // The one-by-one batch.
  const std::string reference = Destination("reference");
  StoreBatchSettings(workspace, reference, "XY", "HH");
  std::vector<FileStep> expected;
  int nConverted = 0;
  RecordingClaims claims;
  for (const std::string& path : files) {
    sink.messages.clear();
    const RecordingIdentity identity = ReadRecordingIdentity(workspace, path, {});
    std::string superseded;
    FileStep step{ConvertClaimedFile(workspace, sink, path, {}, identity, claims, superseded), {}};
    for (const auto& m : sink.messages)
      step.messages.push_back(Describe(m.subject, m.text, m.icon, m.detail));
    nConverted += step.bConverted && superseded.empty();
    expected.push_back(step);
  }
  ASSERT_EQ(nConverted, 3);
  ASSERT_EQ(expected[1].messages,
            std::vector<std::string>{late + ": " + kKeptByLongerText + " " + early});
  const auto referenceTree = Snapshot(reference);
  const auto sam = testing::ReadMseedFile(reference + "/241/SAM_XY_050829_000000.HHZ.mseed");
  EXPECT_TRUE(sam.Clean()) << sam.error;
  EXPECT_TRUE(sam.samples == synth::TypicalNoise(600'000, 1));

  std::vector<std::size_t> allIndices(files.size());
  std::vector<std::int32_t> allCounts(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    allIndices[i] = i;
    allCounts[i] = static_cast<std::int32_t>(i + 1);
  }
  for (unsigned nJobs : {2u, 3u, 8u}) {
    SCOPED_TRACE("jobs " + std::to_string(nJobs));
    const std::string destination = Destination("jobs" + std::to_string(nJobs));
    RecordingHost host;
    const ParallelBatchResult result =
        RunParallelBatch(files, Settings(destination, nJobs), workspace, host);
    EXPECT_EQ(result.summary.nFiles, static_cast<std::int32_t>(files.size()));
    EXPECT_EQ(result.summary.nConvertedFiles, nConverted);
    EXPECT_FALSE(result.summary.bStopped);
    EXPECT_EQ(result.nStarted, files.size());
    EXPECT_EQ(host.started, allIndices);
    EXPECT_EQ(host.reported, allIndices);
    EXPECT_EQ(host.done, allCounts);
    EXPECT_FALSE(host.bOverlapped);
    ASSERT_EQ(host.steps.size(), expected.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(host.steps[i].bConverted, expected[i].bConverted) << files[i];
      EXPECT_EQ(WithoutFolder(host.steps[i].messages, destination),
                WithoutFolder(expected[i].messages, reference))
          << files[i];
    }
    EXPECT_TRUE(Snapshot(destination) == referenceTree);
  }
  ::close(holder);
}

// Two recorder files of one station, network and start: the recording with more samples keeps the
// output names in whichever order the search finds them (on a tie, the one found first), identical
// recordings are harmless, and the count leaves out the file whose outputs do not stand. The same
// with one, two and three workers.
TEST_F(ParallelBatchTest, DuplicateRecordingsKeepTheOneWithMoreSamples) {
  const synth::RecorderHeader header{"DUP", "290805", "120000", 100};
  const std::string full = Write("full.r01", header, 1'000, 1);
  const std::string other = Write("other.r01", header, 1'000, 2);
  // A copy cut short: 600 whole sample groups and four bytes of the next.
  std::ifstream in(full, std::ios::binary);
  const std::vector<std::uint8_t> whole{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::uint8_t> bytes = whole;
  bytes.resize(kRecorderHeaderSize + 600 * kSampleGroupSize + 4);
  const std::string cut = source + "/cut.r01";
  ASSERT_TRUE(synth::WriteFileBytes(cut, bytes));
  const std::string copy = source + "/copy.r01";
  ASSERT_TRUE(synth::WriteFileBytes(copy, whole));
  const std::string leftOut =
      cut + ": The last 4 byte(s), an incomplete sample group, are left out.";

  const struct Case {
    SourceFileList files;
    std::int32_t nConverted;
    std::vector<std::vector<std::string>> messages;  // of each file's step
    std::vector<std::int32_t> samples;               // the Z output's, as the batch leaves it
  } cases[] = {
      {{full, cut},
       1,
       {{}, {cut + ": " + kKeptByLongerText + " " + full}},
       synth::TypicalNoise(1'000, 1)},
      {{cut, full},
       1,
       {{leftOut}, {cut + ": " + kReplacedByLongerText + " " + full}},
       synth::TypicalNoise(1'000, 1)},
      {{full, copy}, 2, {{}, {}}, synth::TypicalNoise(1'000, 1)},
      {{full, other},
       1,
       {{}, {other + ": " + kKeptByFirstText + " " + full}},
       synth::TypicalNoise(1'000, 1)},
      {{other, full},
       1,
       {{}, {full + ": " + kKeptByFirstText + " " + other}},
       synth::TypicalNoise(1'000, 2)},
      {{cut, full, copy},
       2,
       {{leftOut}, {cut + ": " + kReplacedByLongerText + " " + full}, {}},
       synth::TypicalNoise(1'000, 1)},
  };
  int nCase = 0;
  for (const Case& c : cases) {
    for (unsigned nJobs : {1u, 2u, 3u}) {
      SCOPED_TRACE("case " + std::to_string(nCase) + ", jobs " + std::to_string(nJobs));
      const std::string destination =
          temp / ("dup" + std::to_string(nCase) + "_" + std::to_string(nJobs));
      ASSERT_EQ(::mkdir(destination.c_str(), 0777), 0);
      RecordingHost host;
      const ParallelBatchResult result =
          RunParallelBatch(c.files, Settings(destination, nJobs), workspace, host);
      EXPECT_EQ(result.summary.nConvertedFiles, c.nConverted);
      ASSERT_EQ(host.steps.size(), c.files.size());
      for (std::size_t i = 0; i < c.files.size(); ++i) {
        EXPECT_EQ(host.steps[i].messages, c.messages[i]) << c.files[i];
      }
      const auto z = testing::ReadMseedFile(destination + "/241/DUP_XY_050829_120000.HHZ.mseed");
      EXPECT_TRUE(z.Clean()) << z.error;
      EXPECT_TRUE(z.samples == c.samples);
    }
    ++nCase;
  }
}

// Stop asked before file k starts: files 0 to k-1 convert and are reported, no other one starts,
// and Stop is not asked again.
TEST_F(ParallelBatchTest, StopEndsTheBatchBeforeTheNextFile) {
  SourceFileList files;
  for (int f = 0; f < 6; ++f) {
    const std::string digit = std::to_string(f);
    files.push_back(
        Write("f" + digit + ".r01", {"STP", "290805", "00000" + digit, 100}, 20'000, f));
  }
  const struct Case {
    unsigned nJobs;
    int nAllowed;  // files started before Stop is asked
  } cases[] = {{2, 0}, {2, 1}, {3, 2}, {2, 5}, {8, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("jobs " + std::to_string(c.nJobs) + ", started " + std::to_string(c.nAllowed));
    const std::string destination =
        temp / ("stop" + std::to_string(c.nJobs) + "_" + std::to_string(c.nAllowed));
    ASSERT_EQ(::mkdir(destination.c_str(), 0777), 0);
    RecordingHost host(c.nAllowed);
    const ParallelBatchResult result =
        RunParallelBatch(files, Settings(destination, c.nJobs), workspace, host);
    EXPECT_TRUE(result.summary.bStopped);
    EXPECT_EQ(result.summary.nConvertedFiles, c.nAllowed);
    EXPECT_EQ(result.nStarted, static_cast<std::size_t>(c.nAllowed));
    EXPECT_EQ(host.nAsked, c.nAllowed + 1);
    EXPECT_EQ(host.reported.size(), static_cast<std::size_t>(c.nAllowed));
    for (std::size_t i = 0; i < host.reported.size(); ++i) EXPECT_EQ(host.reported[i], i);
    std::size_t nOutputs = 0;
    for (const auto& [name, bytes] : Snapshot(destination)) nOutputs += name.back() != '/';
    EXPECT_EQ(nOutputs, 3u * c.nAllowed);
    for (int f = 0; f < 6; ++f) {
      EXPECT_EQ(testing::FileExists(destination + "/241/STP_XY_050829_00000" + std::to_string(f) +
                                    ".HHE.mseed"),
                f < c.nAllowed)
          << f;
    }
  }
}

// The names that decide whether two files may convert together.
TEST_F(ParallelBatchTest, OutputStemsComeFromTheHeader) {
  const std::string a = Write("a.r01", {"ABC", "290805", "092615", 100}, 100, 1);
  const std::string b = Write("b.r01", {"ABC", "290805", "092615", 200}, 300, 2);
  const std::string lower = Write("c.r01", {"abc", "290805", "092615", 100}, 100, 3);
  const std::string later = Write("d.r01", {"ABC", "290805", "092616", 100}, 100, 4);
  ASSERT_TRUE(synth::WriteFileBytes(source + "/short.r01", std::vector<std::uint8_t>(100, 'H')));
  StoreBatchSettings(workspace, "/out", "XY", "HH");
  const struct Case {
    std::string path;
    StationCodeChoice station;
    std::string stem;
  } cases[] = {
      {a, {}, "241/abc_xy_050829_092615"},
      {b, {}, "241/abc_xy_050829_092615"},
      {lower, {}, "241/abc_xy_050829_092615"},
      {later, {}, "241/abc_xy_050829_092616"},
      {a, {true, "Zz"}, "241/zz_xy_050829_092615"},
      // The output's name ends the code at its first space, and so does the stem.
      {a, {true, "A B"}, "241/a_xy_050829_092615"},
      {source + "/short.r01", {}, ""},
      {source + "/none.r01", {}, ""},
      {source, {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadOutputStem(workspace, c.path, c.station), c.stem) << c.path;
  }
}

}  // namespace
}  // namespace sismova
