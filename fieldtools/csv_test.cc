// CSV lines: plain fields as they are, the others quoted with their quotes doubled, empty fields
// kept in every place, CR LF at the end.
#include "fieldtools/csv.h"

#include <gtest/gtest.h>

namespace sismova::fieldtools {
namespace {

TEST(CsvTest, QuotesOnlyWhatNeedsIt) {
  const struct {
    std::initializer_list<std::string_view> fields;
    const char* line;
  } cases[] = {
      {{"a", "b"}, "a,b\r\n"},
      {{"", "b", ""}, ",b,\r\n"},
      {{"a,b"}, "\"a,b\"\r\n"},
      {{"say \"hi\"", "x"}, "\"say \"\"hi\"\"\",x\r\n"},
      {{"two\nlines", "cr\r"}, "\"two\nlines\",\"cr\r\"\r\n"},
      {{}, "\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvLineOf(c.fields), c.line);
}

}  // namespace
}  // namespace sismova::fieldtools
