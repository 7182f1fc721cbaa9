/*
 * Checks the drawn picture by reading numbers back out of its text. BuildAvailability turns
 * hand-made recordings into streams, RenderAvailabilitySvg draws them, and Marks and Attribute
 * find positions by plain text search. Expected bar and gap places are worked out from the plot's
 * own attributes, so they do not repeat the renderer's layout constants. Both helpers depend on
 * how the elements are spelled, and Marks on the order of their attributes too.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fieldtools/availability_forms.h"
#include "fieldtools/availability_test_cases.h"

namespace sismova::fieldtools {
namespace {

using namespace availability_cases;

// The x and width of each mark of class `cls` in the streams' rows (the legend's left out).
std::vector<std::pair<double, double>> Marks(const std::string& svg, const std::string& cls) {
  std::vector<std::pair<double, double>> marks;
  // x must come straight after the class, since the number is read where this text ends.
  const std::string head = "<rect class=\"" + cls + "\" x=\"";
  // Starting at the first row skips the legend. Without any row the inner find gives npos, and the
  // loop ends at once.
  for (std::size_t at = svg.find(head, svg.find("<g class=\"stream\"")); at != std::string::npos;
       at = svg.find(head, at + 1)) {
    const double x = std::strtod(svg.c_str() + at + head.size(), nullptr);
    const std::size_t width = svg.find("width=\"", at) + 7;
    marks.emplace_back(x, std::strtod(svg.c_str() + width, nullptr));
  }
  return marks;
}

// The number after `attribute="` at its first place in `svg`.
double Attribute(const std::string& svg, const std::string& attribute, std::size_t from = 0) {
  const std::size_t at = svg.find(attribute + "=\"", from);
  EXPECT_NE(at, std::string::npos) << attribute;
  // Returning -1 after the failed check keeps strtod from reading outside the text.
  return at == std::string::npos ? -1
                                 : std::strtod(svg.c_str() + at + attribute.size() + 2, nullptr);
}

TEST(AvailabilitySvgTest, TitleSaysWhatThePictureShows) {
  // One hour recorded, one missing, one recorded: the span from 01:00 to 04:00 holds a single gap.
  const std::vector<StreamAvailability> streams = BuildAvailability(
      {Recording("a", At(2024, 60, 1), 3600), Recording("b", At(2024, 60, 3), 3600)});
  const struct {
    AvailabilitySubject subject;
    const char* title;
    const char* counts;
  } cases[] = {
      {AvailabilitySubject::kConvertedFiles,
       "Availability 2024-02-29 01:00:00 to 2024-02-29 04:00:00 UTC",
       "1 streams, 2 recordings, 1 gaps, 0 overlaps"},
      {AvailabilitySubject::kArchive,
       "Archive contents 2024-02-29 01:00:00 to 2024-02-29 04:00:00 UTC",
       "1 streams, 2 stretches, 1 gaps, 0 overlaps"},
  };
  for (const auto& c : cases) {
    const std::string svg = RenderAvailabilitySvg(streams, c.subject);
    EXPECT_NE(svg.find(c.title), std::string::npos) << svg;
    EXPECT_NE(svg.find(c.counts), std::string::npos) << svg;
    // The closing tag and its line feed are seven characters, and nothing may follow them.
    EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
  }
}

// One day recorded from 00:00 to 10:00 and from 12:00 to 24:00: two bars and a gap mark between.
TEST(AvailabilitySvgTest, BarsAndGapLieWhereTheTimesAre) {
  const std::int64_t day = At(2024, 60, 0);
  const std::string svg = RenderAvailabilitySvg(BuildAvailability(
      {Recording("a", day, 10 * 3600), Recording("b", day + 12 * kHour, 12 * 3600)}));
  const double left = Attribute(svg, "data-left"), width = Attribute(svg, "data-width");
  // Microseconds since 1970 are below 2^53 for this date, so a double holds them exactly and
  // equality can be asked for.
  EXPECT_EQ(Attribute(svg, "data-start"), static_cast<double>(day));
  EXPECT_EQ(Attribute(svg, "data-end"), static_cast<double>(day + 24 * kHour));
  const auto x = [&](double hours) { return left + width * hours / 24; };

  const auto bars = Marks(svg, "bar");
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_NEAR(bars[0].first, x(0), 0.06);
  EXPECT_NEAR(bars[0].second, x(10) - x(0), 0.1);
  EXPECT_NEAR(bars[1].first, x(12), 0.06);
  // Start and width are each rounded to one decimal, so their sum can be off by 0.1, twice as much
  // as one number.
  EXPECT_NEAR(bars[1].first + bars[1].second, x(24), 0.1);
  const auto gaps = Marks(svg, "gap");
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_NEAR(gaps[0].first, x(10), 0.06);
  EXPECT_NEAR(gaps[0].second, x(12) - x(10), 0.1);
  EXPECT_TRUE(Marks(svg, "overlap").empty());
  EXPECT_TRUE(Marks(svg, "clipped").empty());
  // A day this short shows its hours; midnight is a day line, not an hour.
  EXPECT_NE(svg.find(">06:00</text>"), std::string::npos);
  // 1016 pixels over 24 hours give 42.3 an hour, under the 50 a label needs, so every second hour
  // is labelled.
  EXPECT_EQ(svg.find(">00:00</text>"), std::string::npos);
}

TEST(AvailabilitySvgTest, AnotherStationsRowsStandFurtherApart) {
  std::vector<StreamRecording> recordings = {Recording("a", At(2024, 60, 0), 60, 100, "HHZ"),
                                             Recording("a", At(2024, 60, 0), 60, 100, "HHN")};
  StreamRecording other = Recording("b", At(2024, 60, 0), 60);
  other.station = "DEF";
  recordings.push_back(other);
  const std::string svg = RenderAvailabilitySvg(BuildAvailability(recordings));
  std::vector<double> tops;
  for (std::size_t at = svg.find("data-top=\""); at != std::string::npos;
       at = svg.find("data-top=\"", at + 1)) {
    tops.push_back(std::strtod(svg.c_str() + at + 10, nullptr));
  }
  ASSERT_EQ(tops.size(), 3u);
  const double row = Attribute(svg, "data-height", svg.find("<g class=\"stream\""));
  // The two ABC rows lie at 58 and 70 and DEF's at 90: twelve pixels apart, then twenty.
  EXPECT_EQ(tops[1] - tops[0], row);
  EXPECT_GT(tops[2] - tops[1], row);
}

}  // namespace
}  // namespace sismova::fieldtools
