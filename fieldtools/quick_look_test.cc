// The quick-look picture read back as a program reads it: envelopes, markers, ranges, title and
// time axis of known signals.
#include "fieldtools/quick_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "mseed/utc_time.h"
#include "tools/recorder_synth.h"

namespace sismova::fieldtools {
namespace {

// One panel as ReadPanels recovers it from the SVG text, in picture coordinates.
struct Panel {
  std::string channel;
  double top = 0, height = 0;
  std::vector<std::pair<double, double>> envelope;  // top edge, then bottom edge reversed
  std::vector<double> clipTicks;                    // x of each tick
  std::string range;
  std::vector<std::string> markers;
};

// Every number in `text`, in order.
std::vector<double> Numbers(const std::string& text) {
  std::vector<double> numbers;
  const char* at = text.c_str();
  while (*at) {
    char* end = nullptr;
    // A number starts at a digit, or at a minus followed by one, so path letters are skipped:
    // "M90.5 44v8" gives 90.5, 44 and 8. The test also keeps strtod from reading words such as
    // "inf" as numbers.
    const bool starts = std::isdigit(static_cast<unsigned char>(*at)) ||
                        (*at == '-' && std::isdigit(static_cast<unsigned char>(at[1])));
    const double value = starts ? std::strtod(at, &end) : 0;
    if (starts && end != at) {
      numbers.push_back(value);
      at = end;
    } else {
      ++at;
    }
  }
  return numbers;
}

// The text between `before` (searched from `from`) and the next `after`; empty when absent.
std::string Between(const std::string& text, const std::string& before, const std::string& after,
                    std::size_t from = 0) {
  const std::size_t begin = text.find(before, from);
  if (begin == std::string::npos) return {};
  const std::size_t end = text.find(after, begin + before.size());
  // If `after` is missing, the length comes out huge and substr cuts it at the end, so the rest of
  // the text is returned.
  return text.substr(begin + before.size(), end - begin - before.size());
}

std::vector<Panel> ReadPanels(const std::string& svg) {
  std::vector<Panel> panels;
  for (std::size_t at = svg.find("<g class=\"panel\""); at != std::string::npos;
       at = svg.find("<g class=\"panel\"", at + 1)) {
    // The first closing tag ends the panel, which holds as long as AppendPanel nests no group
    // inside it.
    const std::string body = svg.substr(at, svg.find("</g>", at) - at);
    Panel panel;
    panel.channel = Between(body, "data-channel=\"", "\"");
    panel.top = std::stod(Between(body, "data-top=\"", "\""));
    panel.height = std::stod(Between(body, "data-height=\"", "\""));
    const std::size_t envelope = body.find("class=\"envelope\"");
    // The search starts at the envelope's class because the clip ticks have a "d" attribute too.
    // The opening "M" is part of the pattern, leaving plain pairs of x and y.
    const std::vector<double> points = Numbers(Between(body, " d=\"M", "Z\"", envelope));
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
      panel.envelope.push_back({points[i], points[i + 1]});
    }
    const std::size_t ticks = body.find("class=\"clip-ticks\"");
    const std::vector<double> moves = Numbers(Between(body, " d=\"", "\"", ticks));
    // A tick reads as three numbers, its x, the panel's top and the length 8; only the x is kept.
    for (std::size_t i = 0; i + 2 < moves.size(); i += 3) panel.clipTicks.push_back(moves[i]);
    // Searching from the class attribute, the next ">" closes the tag, so what follows is the
    // element's text.
    panel.range = Between(body, ">", "<", body.find("class=\"range\""));
    for (std::size_t m = body.find("class=\"marker\""); m != std::string::npos;
         m = body.find("class=\"marker\"", m + 1)) {
      panel.markers.push_back(Between(body, ">", "<", m));
    }
    panels.push_back(panel);
  }
  return panels;
}

// The trace points into `samples`, so those vectors must not be resized, nor the picture copied,
// between filling the trace and its last use.
struct Picture {
  std::vector<std::int32_t> samples[3];
  QuickLookTrace trace;
  std::string svg;
};

// Fills the trace and renders it. The sample count is taken from the first component, so the other
// two must be at least as long. The start is day 241 of 2005, 29 August, at 09:26:15.
void Render(Picture& picture, std::int32_t samplesPerSecond = 100) {
  picture.trace.station = "ABC";
  picture.trace.network = "XY";
  picture.trace.channelId = "HH";
  picture.trace.samplesPerSecond = samplesPerSecond;
  picture.trace.startTicks = ToTicks({2005, 241, 9, 26, 15});
  picture.trace.sampleCount = picture.samples[0].size();
  for (int c = 0; c < 3; ++c) picture.trace.components[c] = picture.samples[c].data();
  RenderQuickLook(picture.trace, picture.svg);
}

// Expects the envelope to be the minimum and maximum of each column's samples, read back through
// the panel's scale to within the 0.1 px the coordinates carry.
void ExpectExactEnvelope(const Panel& panel, const std::vector<std::int32_t>& samples) {
  SCOPED_TRACE(panel.channel);
  const std::size_t n = samples.size(), columns = std::min<std::size_t>(n, kPlotColumns);
  // Stops here on a wrong size, since the loop below indexes both edges without checking.
  ASSERT_EQ(panel.envelope.size(), 2 * columns);
  const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
  const double usable = panel.height - 2 * kPanelPadding;
  const double perPixel = (static_cast<double>(*high) - *low) / usable;
  // The inverse of the scale in AppendPanel: the padding line maps to the largest sample, and each
  // pixel further down takes off perPixel counts.
  auto value = [&](double y) { return *high - (y - panel.top - kPanelPadding) * perPixel; };
  for (std::size_t c = 0; c < columns; ++c) {
    // The column bounds repeat the split used in BuildEnvelope, so that both sides look at the
    // same samples.
    const auto [cl, ch] = std::minmax_element(samples.begin() + c * n / columns,
                                              samples.begin() + (c + 1) * n / columns);
    // A coordinate rounded to 0.1 px is off by at most 0.05 px, which is worth 0.05 * perPixel
    // counts; the extra count absorbs floating-point error.
    EXPECT_NEAR(value(panel.envelope[c].second), *ch, 0.05 * perPixel + 1) << "column " << c;
    // The bottom edge is stored from right to left, so column c sits at its mirrored place: with
    // five columns, column 0 is at index 9.
    EXPECT_NEAR(value(panel.envelope[2 * columns - 1 - c].second), *cl, 0.05 * perPixel + 1)
        << "column " << c;
  }
}

// Gives each component one distinct condition, so that a marker or tick drawn in the wrong panel
// would be noticed.
TEST(QuickLookTest, SpikeClippedStretchAndFlatComponent) {
  constexpr std::size_t kCount = 300'000;  // 50 minutes at 100 samples per second
  constexpr std::size_t kSpike = 123'456;
  Picture picture;
  picture.samples[0] = synth::TypicalNoise(kCount, 1);
  picture.samples[0][kSpike] = 1'000'000;
  picture.samples[1] = synth::TypicalNoise(kCount, 2);
  std::fill(picture.samples[1].begin() + 100'000, picture.samples[1].begin() + 100'500, kFullScale);
  picture.samples[2] = synth::Constant(kCount, 0);
  Render(picture);

  const std::vector<Panel> panels = ReadPanels(picture.svg);
  ASSERT_EQ(panels.size(), 3u);
  EXPECT_EQ(panels[0].channel, "HHZ");
  EXPECT_EQ(panels[1].channel, "HHN");
  EXPECT_EQ(panels[2].channel, "HHE");
  ExpectExactEnvelope(panels[0], picture.samples[0]);
  ExpectExactEnvelope(panels[1], picture.samples[1]);

  // The single spike is the top of its own column, and of no other.
  const std::size_t spikeColumn = kSpike * kPlotColumns / kCount;
  // Sample 123,456 falls in column 123,456 * 1,100 / 300,000 = 452. Comparing doubles for equality
  // works because the panel's top plus the padding is a whole number, which survives printing to
  // one decimal.
  for (std::size_t c = 0; c < kPlotColumns; ++c) {
    EXPECT_EQ(panels[0].envelope[c].second == panels[0].top + kPanelPadding, c == spikeColumn) << c;
  }
  EXPECT_EQ(panels[0].markers, std::vector<std::string>{});
  EXPECT_NE(panels[0].range.find("to 1,000,000 counts"), std::string::npos) << panels[0].range;

  // The clipped stretch: marked, with a tick over each of its columns and over no other.
  EXPECT_EQ(panels[1].markers, std::vector<std::string>{"clipped"});
  std::vector<double> stretch;
  // The 500 full-scale samples touch columns 366 to 368, so three ticks are expected. Their x
  // values must equal the envelope's exactly, as both come from the same column centres.
  for (std::size_t c = 100'000 * kPlotColumns / kCount; c <= 100'499 * kPlotColumns / kCount; ++c) {
    stretch.push_back(panels[1].envelope[c].first);
  }
  EXPECT_EQ(panels[1].clipTicks, stretch);
  EXPECT_NE(panels[1].range.find("to 8,388,607 counts"), std::string::npos) << panels[1].range;

  // The flat component: a level line through the middle of its panel.
  EXPECT_EQ(panels[2].markers, std::vector<std::string>{"flat"});
  EXPECT_EQ(panels[2].range, "0 to 0 counts");
  // Half the panel's height is 80 px, a whole number, so the coordinates can be compared exactly.
  for (const auto& [x, y] : panels[2].envelope) EXPECT_EQ(y, panels[2].top + panels[2].height / 2);
  EXPECT_TRUE(panels[2].clipTicks.empty());

  // The last of 300,000 samples lies 3,000 s less one period of 10 ms after the start, hence
  // 10:16:14.9900 and not 10:16:15.
  EXPECT_EQ(
      Between(picture.svg, "<text class=\"title\"", "</text>"),
      " x=\"14\" y=\"28\" font-size=\"15\">Station ABC \u00b7 network XY \u00b7 channels HHZ, "
      "HHN, HHE \u00b7 100 sps \u00b7 2005-08-29T09:26:15.0000Z to 2005-08-29T10:16:14.9900Z "
      "\u00b7 300,000 samples each");
  // 50 minutes: a tick every 10 minutes, at whole UTC multiples, placed at their time.
  const std::string axis = Between(picture.svg, "<g class=\"time-axis\"", "</g>");
  std::vector<std::string> labels;
  std::vector<double> xs;
  for (std::size_t at = axis.find("<text x=\""); at != std::string::npos;
       at = axis.find("<text x=\"", at + 1)) {
    const std::string tag = axis.substr(at, axis.find('>', at) - at);
    if (tag.find("text-anchor") != std::string::npos) continue;  // the caption, not a tick label
    xs.push_back(std::stod(Between(tag, "x=\"", "\"")));
    labels.push_back(Between(axis, ">", "<", at));
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"09:30", "09:40", "09:50", "10:00", "10:10"}));
  ASSERT_FALSE(xs.empty());
  // The label's place is 225 / 3,000 of the 1,100 px, 82.5 px from the plot's left edge at 90, so
  // 172.5.
  EXPECT_DOUBLE_EQ(xs[0], 90 + 225.0 / 3000 * kPlotColumns);  // 09:30 is 225 s after the start
}

// Five samples give five columns of one sample each, so minimum and maximum coincide and both
// edges run through the same points.
TEST(QuickLookTest, FewerSamplesThanColumnsGiveOneColumnEach) {
  Picture picture;
  picture.samples[0] = {5, -8'388'608, 7, 7, 3};
  picture.samples[1] = {1, 2, 3, 4, 5};
  picture.samples[2] = {0, 0, 0, 0, 9};
  Render(picture, 1);
  const std::vector<Panel> panels = ReadPanels(picture.svg);
  ASSERT_EQ(panels.size(), 3u);
  for (int c = 0; c < 3; ++c) ExpectExactEnvelope(panels[c], picture.samples[c]);
  EXPECT_EQ(panels[0].markers, std::vector<std::string>{"clipped"});
  // Only the second sample is at full scale, so one tick is expected although the marker applies
  // to the whole panel.
  EXPECT_EQ(panels[0].clipTicks.size(), 1u);
  EXPECT_EQ(panels[0].range, "\u22128,388,608 to 7 counts");
  EXPECT_TRUE(panels[1].markers.empty());
}

// Full scale is a magnitude of 8,388,607 or more, at either end.
TEST(QuickLookTest, FullScaleAtTheEndsOfTheRange) {
  // The value 8,388,606 is one count short of full scale and pins the threshold from below; the
  // others check both signs at and beyond it.
  const struct Case {
    std::int32_t sample;
    bool clipped;
  } cases[] = {{-8'388'608, true}, {-8'388'607, true}, {8'388'606, false}, {8'388'607, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    Picture picture;
    // The sample under test stands between zeros, so the component is not flat and a "flat" marker
    // cannot join the expected list.
    picture.samples[0] = {0, c.sample, 0};
    picture.samples[1] = {1, 2, 3};
    picture.samples[2] = {3, 2, 1};
    Render(picture, 1);
    const std::vector<Panel> panels = ReadPanels(picture.svg);
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_EQ(panels[0].markers,
              c.clipped ? std::vector<std::string>{"clipped"} : std::vector<std::string>{});
    // With three samples the middle one is column 1, so its tick must share the x of the
    // envelope's second point.
    EXPECT_EQ(panels[0].clipTicks,
              c.clipped ? std::vector<double>{panels[0].envelope[1].first} : std::vector<double>{});
  }
}

// The picture's size depends on the columns, not on the samples: each panel holds at most 2,200
// envelope points and 1,100 ticks. Extreme samples make the numbers long and the ticks many.
TEST(QuickLookTest, AMaximumSizeFileStaysUnder300Kilobytes) {
  Picture picture;
  for (int c = 0; c < 3; ++c) picture.samples[c] = synth::FullScaleExtremes(1'200'000, c + 1);
  Render(picture);
  EXPECT_LT(picture.svg.size(), 300u * 1024);
  // Reading the panels back shows that the small size does not come from a missing panel.
  EXPECT_EQ(ReadPanels(picture.svg).size(), 3u);
}

}  // namespace
}  // namespace sismova::fieldtools
