#include "conversion/existing_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "conversion/convert_file.h"
#include "tests/support/conversion_fixture.h"
#include "tests/support/snapshot.h"
#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova {
namespace {

// A recording the test varies: `count` samples per component from `seed`, at `rate`.
struct Recording {
  std::int32_t count = 5000;
  std::uint32_t seed = 1;
  std::uint16_t rate = 100;
  std::size_t trailingBytes = 0;  // an incomplete last sample group
  std::optional<std::pair<std::int32_t, std::int32_t>> changed = std::nullopt;  // index, value
};

class ExistingOutputTest : public testing::ConversionFixture {
 protected:
  // Converts `recording` into the destination, as one run does.
  FileOutcome Convert(const Recording& recording, const std::string& name) {
    // The whole recording, of which shorter ones are the start.
    auto z = synth::TypicalNoise(20000, recording.seed);
    auto n = synth::MixedDifferences(20000, recording.seed + 1);
    auto e = synth::TypicalNoise(20000, recording.seed + 2);
    for (auto* samples : {&z, &n, &e}) samples->resize(static_cast<std::size_t>(recording.count));
    if (recording.changed)
      n[static_cast<std::size_t>(recording.changed->first)] += recording.changed->second;
    auto bytes = synth::BuildRecorderFile({"ABC", "290805", "092615", recording.rate}, z, n, e);
    bytes.insert(bytes.end(), recording.trailingBytes, 0x5A);
    const std::string path = temp / name;
    EXPECT_TRUE(synth::WriteFileBytes(path, bytes));
    sink.messages.clear();
    return ConversionFixture::Convert(path);
  }

  std::string Output(char letter) const {
    return destination + "/241/ABC_XY_050829_092615.HH" + std::string(1, letter) + ".mseed";
  }
};

// A later run into the same destination, with another recording of the same station, network and
// start: its outputs replace the old ones only when these hold nothing the new ones lack.
TEST_F(ExistingOutputTest, ALaterRunReplacesOnlyWhatItHoldsWhole) {
  const struct Case {
    const char* what;
    Recording earlier, later;
    FileOutcome result;
    const char* text;  // the one message, or null for none
    char named = 'Z';  // the component whose old output the message names
  } cases[] = {
      {"the same recording again", {}, {}, FileOutcome::kConverted, nullptr},
      {"a copy differing only in an incomplete last group",
       {},
       {.trailingBytes = 5},
       FileOutcome::kConverted,
       "The last 5 byte(s), an incomplete sample group, are left out."},
      {"a longer recording after its start",
       {.count = 3000},
       {},
       FileOutcome::kConverted,
       kExistingShorterText},
      {"a copy cut short after the whole",
       {},
       {.count = 3000},
       FileOutcome::kOutputsRefused,
       kExistingLongerText},
      // One sample short: a record boundary is no condition.
      {"one sample fewer", {}, {.count = 4999}, FileOutcome::kOutputsRefused, kExistingLongerText},
      {"one sample more", {.count = 4999}, {}, FileOutcome::kConverted, kExistingShorterText},
      {"another recording of as many samples",
       {},
       {.seed = 7},
       FileOutcome::kOutputsRefused,
       kExistingDifferentText},
      {"one value other, late in the recording",
       {},
       {.changed = std::pair{4990, 1}},
       FileOutcome::kOutputsRefused,
       kExistingDifferentText,
       'N'},
      {"one value other where the old output ends",
       {.count = 3000},
       {.changed = std::pair{2999, -1}},
       FileOutcome::kOutputsRefused,
       kExistingDifferentText,
       'N'},
      {"the same values at another rate",
       {},
       {.rate = 50},
       FileOutcome::kOutputsRefused,
       kExistingDifferentText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(destination + "/241");
    ASSERT_EQ(Convert(c.earlier, "earlier.r01"), FileOutcome::kConverted);
    const auto before = testing::Snapshot(destination);
    EXPECT_EQ(Convert(c.later, "later.r01"), c.result);
    EXPECT_EQ(sink.Texts(), c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{});
    // The replacement of shorter outputs names the first of them.
    if (c.text == kExistingShorterText && sink.messages.size() == 1) {
      EXPECT_EQ(sink.messages[0].detail, Output('Z'));
      EXPECT_EQ(sink.messages[0].icon, MessageIcon::Note);
    }
    if (c.result == FileOutcome::kConverted) {
      // As the later recording converts into an empty destination.
      const auto after = testing::Snapshot(destination);
      std::filesystem::remove_all(destination + "/241");
      ASSERT_EQ(Convert(c.later, "later.r01"), FileOutcome::kConverted);
      EXPECT_TRUE(testing::Snapshot(destination) == after);
    } else {
      // The old outputs stay as they were, and the warning names the first of them.
      EXPECT_TRUE(testing::Snapshot(destination) == before);
      ASSERT_EQ(sink.messages.size(), 1u);
      EXPECT_EQ(sink.messages[0].detail, Output(c.named));
      EXPECT_EQ(sink.messages[0].subject, temp / "later.r01");
      EXPECT_EQ(sink.messages[0].icon, MessageIcon::Warning);
    }
  }
}

// What stands under an output's name and holds no records of ours (a damaged file) holds no
// samples to lose: it is replaced, as it always was.
TEST_F(ExistingOutputTest, AnOutputThatHoldsNoRecordsOfOursIsReplaced) {
  ASSERT_EQ(Convert({}, "first.r01"), FileOutcome::kConverted);
  const auto converted = testing::Snapshot(destination);
  for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{4096}}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(synth::WriteFileBytes(Output('N'), std::vector<std::uint8_t>(size, 1)));
    std::string reason;
    EXPECT_EQ(CompareExistingOutput(workspace, 1, Output('N').c_str(), nullptr, reason),
              ExistingOutput::kUnreadable);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(Convert({}, "again.r01"), FileOutcome::kConverted);
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
    EXPECT_TRUE(testing::Snapshot(destination) == converted);
  }
}

// The batch's own judgement of outputs one of its earlier files wrote replaces whatever they hold.
TEST_F(ExistingOutputTest, ReplacedWhateverTheyHoldWhenTheHostSaysSo) {
  ASSERT_EQ(Convert({}, "whole.r01"), FileOutcome::kConverted);
  const std::string path = temp / "other.r01";
  auto z = synth::TypicalNoise(3000, 9);
  ASSERT_TRUE(synth::WriteFileBytes(
      path, synth::BuildRecorderFile({"ABC", "290805", "092615", 100}, z, z, z)));
  ASSERT_TRUE(SetFilePath(workspace, path));
  sink.messages.clear();
  EXPECT_EQ(ConvertFile(workspace, sink, {}, nullptr, nullptr, OutputReplacement::kAlways),
            FileOutcome::kConverted);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{});
  std::string reason;
  EXPECT_EQ(CompareExistingOutput(workspace, 0, Output('Z').c_str(), nullptr, reason),
            ExistingOutput::kSame);
}

}  // namespace
}  // namespace sismova
