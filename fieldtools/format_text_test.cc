/*
 * Pins down where the commas fall, whose minus sign is used and where long text is cut, at the
 * edges of each rule.
 */
#include "fieldtools/format_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace sismova::fieldtools {
namespace {

TEST(FormatTextTest, GroupsDigitsInThrees) {
  const struct {
    std::int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {-1000, "-1,000"},
      {8'388'607, "8,388,607"},
      {-8'388'608, "-8,388,608"},
      {100'000, "100,000"},
      {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
      {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
  };
  for (const auto& c : cases) EXPECT_EQ(GroupedText(c.value), c.text) << c.value;
}

TEST(FormatTextTest, MinusSignIsTheCallersOnNegativesOnly) {
  // The minus sign passed here takes several bytes in UTF-8, so counting it among the digits would
  // misplace the commas.
  EXPECT_EQ(GroupedText(-8'388'608, "\u2212"), "\u22128,388,608");
  EXPECT_EQ(GroupedText(8'388'608, "\u2212"), "8,388,608");
}

TEST(FormatTextTest, LongTextIsCutAt511Characters) {
  const std::string longText(600, 'a');
  // The whole text would be 601 characters, so the cut also takes the exclamation mark.
  EXPECT_EQ(FormatText("%s!", longText.c_str()), std::string(511, 'a'));
  std::string text = "x";
  AppendText(text, "%d-%s", 42, "y");
  EXPECT_EQ(text, "x42-y");
}

}  // namespace
}  // namespace sismova::fieldtools
