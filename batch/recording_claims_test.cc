#include "batch/recording_claims.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova {
namespace {

constexpr const char* kStem = "abc_xy_050829_092615";

// Writes a recorder file of `samples` samples per component with noise from `seed`.
std::string WriteRecording(const testing::TempDir& temp, const std::string& name,
                           std::size_t samples, std::uint32_t seed) {
  const std::string path = temp / name;
  EXPECT_TRUE(
      synth::WriteFileBytes(path, synth::BuildRecorderFile({}, synth::TypicalNoise(samples, seed),
                                                           synth::MixedDifferences(samples, seed),
                                                           synth::Constant(samples, 9))));
  return path;
}

TEST(RecordingClaimsTest, TheRecordingWithMoreSamplesHoldsTheNames) {
  RecordingClaims claims;
  testing::RecordingSink sink;
  const RecordingIdentity shortCopy{kStem, 500}, whole{kStem, 900}, middle{kStem, 700};

  // The short copy comes first and holds the names.
  EXPECT_TRUE(claims.MayConvert(shortCopy, "/in/short.r01", sink).mayConvert);
  claims.Converted(shortCopy, "/in/short.r01", "", sink);
  EXPECT_TRUE(sink.messages.empty());

  // The whole recording may replace it, and says so once it has converted.
  const RecordingClaims::Claim claim = claims.MayConvert(whole, "/in/whole.r01", sink);
  EXPECT_TRUE(claim.mayConvert);
  EXPECT_EQ(claim.other, "/in/short.r01");
  EXPECT_TRUE(sink.messages.empty());
  claims.Converted(whole, "/in/whole.r01", claim.other, sink);
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].text, kReplacedByLongerText);
  EXPECT_EQ(sink.messages[0].subject, "/in/short.r01");
  EXPECT_EQ(sink.messages[0].detail, "/in/whole.r01");

  // A later file with fewer samples than the holder, though more than the first, is refused.
  const RecordingClaims::Claim refused = claims.MayConvert(middle, "/in/middle.r01", sink);
  EXPECT_FALSE(refused.mayConvert);
  EXPECT_EQ(refused.other, "/in/whole.r01");
  ASSERT_EQ(sink.messages.size(), 2u);
  EXPECT_EQ(sink.messages[1].text, kKeptByLongerText);
  EXPECT_EQ(sink.messages[1].subject, "/in/middle.r01");
  EXPECT_EQ(sink.messages[1].detail, "/in/whole.r01");
}

TEST(RecordingClaimsTest, OnATieTheFileFoundFirstKeepsTheNamesUnlessBothAreTheSame) {
  testing::TempDir temp;
  const std::string first = WriteRecording(temp, "a.r01", 300, 1);
  const std::string same = WriteRecording(temp, "b.r01", 300, 1);
  const std::string other = WriteRecording(temp, "c.r01", 300, 2);
  RecordingClaims claims;
  testing::RecordingSink sink;
  const RecordingIdentity identity{kStem, 300};
  claims.Converted(identity, first, "", sink);

  // An identical copy is harmless: it may convert, replacing nothing, with nothing said.
  const RecordingClaims::Claim copy = claims.MayConvert(identity, same, sink);
  EXPECT_TRUE(copy.mayConvert);
  EXPECT_EQ(copy.other, "");
  EXPECT_TRUE(sink.messages.empty());

  // A different recording of as many samples is refused in favour of the first.
  const RecordingClaims::Claim tie = claims.MayConvert(identity, other, sink);
  EXPECT_FALSE(tie.mayConvert);
  EXPECT_EQ(tie.other, first);
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].text, kKeptByFirstText);
  EXPECT_EQ(sink.messages[0].subject, other);
  EXPECT_EQ(sink.messages[0].detail, first);
}

TEST(RecordingClaimsTest, OnlyTheSameNamesCompeteAndClearForgetsThem) {
  RecordingClaims claims;
  testing::RecordingSink sink;
  claims.Converted({kStem, 900}, "/in/whole.r01", "", sink);

  const struct {
    RecordingIdentity identity;
    bool mayConvert;
  } cases[] = {
      {{"abc_xy_050829_100000", 10}, true},  // another start: other names
      {{"", 10}, true},                      // an unreadable file holds no names
      {{kStem, 10}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(claims.MayConvert(c.identity, "/in/new.r01", sink).mayConvert, c.mayConvert)
        << c.identity.stem;
  }
  // An unknown identity claims nothing, so that it never refuses a later file.
  claims.Converted({"", 10}, "/in/unknown.r01", "", sink);
  EXPECT_TRUE(claims.MayConvert({"", 1}, "/in/other.r01", sink).mayConvert);

  claims.Clear();
  EXPECT_TRUE(claims.MayConvert({kStem, 10}, "/in/new.r01", sink).mayConvert);
  EXPECT_EQ(sink.messages.size(), 1u);  // only the refusal in the table
}

}  // namespace
}  // namespace sismova
