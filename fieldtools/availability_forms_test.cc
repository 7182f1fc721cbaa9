// The availability's forms: the JSON and CSV shapes, the form a name asks for, the end-of-batch
// lines, and the picture read back.
#include "fieldtools/availability_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>

#include "fieldtools/availability_test_cases.h"

namespace sismova::fieldtools {
namespace {

using namespace availability_cases;

TEST(AvailabilityTest, JsonAndCsvShapes) {
  std::vector<StreamRecording> recordings = LeapDay();
  // HHN runs 13 hours from 23:00 on 28 February to 12:00 on the 29th, so it touches two days and
  // adds two rows to the CSV.
  recordings.push_back(Recording("a", At(2024, 59, 23), 13 * 3600, 100, "HHN"));
  const std::vector<StreamAvailability> streams = BuildAvailability(recordings);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].channel, "HHN");  // in order of channel

  // Parsing into ordered_json keeps the keys in the order they were written; the default json type
  // would sort them by name, and the key list below could not check the order.
  const auto json = nlohmann::ordered_json::parse(FormatAvailabilityJson(streams));
  const auto& z = json.at("streams").at(1);
  std::vector<std::string> keys;
  for (const auto& item : z.items()) keys.push_back(item.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"network", "station", "location", "channel", "start", "end",
                                      "recordings", "samples", "gaps", "overlaps", "days"}));
  EXPECT_EQ(z["start"], "2024-02-28T23:00:00.000000Z");
  EXPECT_EQ(z["end"], "2024-03-01T01:00:00.000000Z");
  EXPECT_EQ(z["recordings"], 3);
  // The span of 26 hours less the one-hour gap leaves 25 hours, or 9,000,000 samples at 100 a
  // second. The half hour of overlap adds 180,000 more, because samples present twice are counted
  // twice.
  EXPECT_EQ(z["samples"], (13 + 12) * 360'000 + 180'000);
  EXPECT_EQ(z["gaps"][0], (nlohmann::ordered_json{{"start", "2024-02-29T12:00:00.000000Z"},
                                                  {"end", "2024-02-29T13:00:00.000000Z"},
                                                  {"seconds", 3600.0},
                                                  {"after", "a"},
                                                  {"before", "b"}}));
  EXPECT_EQ(z["overlaps"][0]["seconds"], 1800.0);
  // Of 29 February 23 hours are covered, and 23 / 24 to six places is 0.958333. The overlap does
  // not raise the coverage.
  EXPECT_EQ(z["days"][1], (nlohmann::ordered_json{{"day", "2024-02-29"},
                                                  {"coverage", 0.958333},
                                                  {"gaps", 1},
                                                  {"gap_seconds", 3600.0},
                                                  {"overlaps", 1},
                                                  {"overlap_seconds", 1800.0},
                                                  {"clipped_samples", 5}}));

  // A day row whose gaps and overlaps differ: one gap, two overlaps.
  const std::vector<StreamAvailability> unequal = BuildAvailability(
      {Recording("a", At(2024, 61, 0), 3600), Recording("b", At(2024, 61, 1, 30), 3600),
       Recording("c", At(2024, 61, 2), 600), Recording("d", At(2024, 61, 2, 20), 600)});
  // Recording b runs from 01:30 to 02:30 and holds both c (02:00 to 02:10) and d (02:20 to 02:30),
  // which makes two overlaps of 600 seconds. The ten minutes between c and d are no gap since b
  // covers them, so the only gap is 01:00 to 01:30.
  const auto row = nlohmann::ordered_json::parse(FormatAvailabilityJson(unequal))
                       .at("streams")
                       .at(0)
                       .at("days")
                       .at(0);
  EXPECT_EQ(row["gaps"], 1);
  EXPECT_EQ(row["gap_seconds"], 1800.0);
  EXPECT_EQ(row["overlaps"], 2);
  EXPECT_EQ(row["overlap_seconds"], 1200.0);
  EXPECT_NE(FormatAvailabilityCsv(unequal).find("\r\nXY,ABC,,HHZ,2024-03-01,"), std::string::npos);
  EXPECT_NE(FormatAvailabilityCsv(unequal).find(",1,1800,2,1200,0\r\n"), std::string::npos)
      << FormatAvailabilityCsv(unequal);

  const std::string csv = FormatAvailabilityCsv(streams);
  // The + 2 keeps the CR LF in the compared text. With no CR LF at all, npos + 2 wraps to 1, and
  // the comparison fails instead of throwing.
  EXPECT_EQ(csv.substr(0, csv.find("\r\n") + 2),
            "network,station,location,channel,day,coverage,gaps,gap_seconds,overlaps,"
            "overlap_seconds,clipped_samples\r\n");
  EXPECT_NE(csv.find("\r\nXY,ABC,,HHZ,2024-02-29,0.958333,1,3600,1,1800,5\r\n"), std::string::npos)
      << csv;
  EXPECT_NE(csv.find("\r\nXY,ABC,,HHN,2024-02-28,0.041667,0,0,0,0,0\r\n"), std::string::npos);
  // One header line, three days of HHZ and two of HHN.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 3 + 2);
}

TEST(AvailabilityTest, FormatByNameInAnyCase) {
  EXPECT_EQ(AvailabilityFormatFor("a.JSON"), AvailabilityFormat::kJson);
  EXPECT_EQ(AvailabilityFormatFor("dir.x/a.Csv"), AvailabilityFormat::kCsv);
  EXPECT_EQ(AvailabilityFormatFor("a.svg"), AvailabilityFormat::kSvg);
  EXPECT_EQ(AvailabilityFormatFor("a.txt"), std::nullopt);
  // An ending with no name before it gives no form, the same answer as an unknown ending.
  EXPECT_EQ(AvailabilityFormatFor(".svg"), std::nullopt);
}

TEST(AvailabilityTest, SummaryLinesShareAStationsAgreeingChannels) {
  const std::int64_t t0 = At(2005, 241, 9);
  std::vector<StreamRecording> recordings;
  for (const char* channel : {"HHZ", "HHN", "HHE"}) {
    recordings.push_back(Recording("a", t0, 3600, 100, channel));
    // b starts 6,000 microseconds after a ends. That is less than the 10 milliseconds between
    // samples, yet it counts as a gap and shows as 0.006 s.
    recordings.push_back(Recording("b", t0 + kHour + 6'000, 3600, 100, channel));
  }
  // Station DEF: its Z has one recording more, with an overlap.
  for (const char* channel : {"HHZ", "HHN", "HHE"}) {
    StreamRecording r = Recording("d", t0, 60, 100, channel);
    r.station = "DEF";
    recordings.push_back(r);
  }
  StreamRecording extra = Recording("e", t0 + 50 * kSecond, 60, 100, "HHZ");
  extra.station = "DEF";
  recordings.push_back(extra);
  // Station GHI: no gap, no overlap.
  StreamRecording quiet = Recording("g", t0, 60);
  quiet.station = "GHI";
  recordings.push_back(quiet);

  // ABC's three channels agree in every count and share the HH? line. DEF's HHN and HHE have
  // neither gap nor overlap and get no line, so HHZ keeps its own letter; GHI is left out for the
  // same reason. A count of zero gaps or overlaps is not written.
  EXPECT_EQ(AvailabilitySummary(BuildAvailability(recordings)),
            (std::vector<std::string>{"XY.ABC..HH?: 2 recordings, 1 gap (0.006 s)",
                                      "XY.DEF..HHZ: 2 recordings, 1 overlap (10.000 s)"}));
}

// The picture of a few stations read back: a row per stream, bars where samples are, a gap mark
// where each gap starts.
TEST(AvailabilityTest, PictureReadBack) {
  const std::int64_t t0 = At(2024, 59, 0);
  std::vector<StreamRecording> recordings = LeapDay();
  // Three days from midnight stretch the drawn span to whole days, so both its ends are midnights.
  // 1016 pixels over 72 hours make about 14.1 an hour.
  StreamRecording other = Recording("x", t0, 3 * 86'400, 1, "BHZ");
  other.station = "DEF";
  recordings.push_back(other);
  const std::vector<StreamAvailability> streams = BuildAvailability(recordings);
  const std::string svg = RenderAvailabilitySvg(streams);

  std::smatch m;
  ASSERT_TRUE(std::regex_search(svg, m,
                                std::regex("data-start=\"(\\d+)\" data-end=\"(\\d+)\" "
                                           "data-left=\"(\\d+)\" data-width=\"(\\d+)\"")));
  const std::int64_t start = std::stoll(m[1]), end = std::stoll(m[2]);
  const double left = std::stod(m[3]), width = std::stod(m[4]);
  EXPECT_EQ(start, t0);
  EXPECT_EQ(end, t0 + 3 * 86'400 * kSecond);
  // The same straight-line mapping as the renderer's, but built only from the numbers in the
  // picture, as a program reading it back would do.
  auto x = [&](std::int64_t t) {
    return left + static_cast<double>(t - start) * width / static_cast<double>(end - start);
  };

  // A dot would not match the line breaks within a row, hence [\s\S]. The lazy *? stops at the
  // row's own closing tag and not at the last one in the picture.
  const std::regex group("<g class=\"stream\" data-stream=\"([^\"]+)\"[^>]*>([\\s\\S]*?)</g>");
  const std::regex rect("<rect class=\"(\\w+)\" x=\"([\\d.]+)\" y=\"[\\d.]+\" width=\"([\\d.]+)\"");
  std::vector<std::string> names;
  std::map<std::string, std::vector<std::pair<double, double>>> bars, gaps, overlaps, clipped;
  for (auto g = std::sregex_iterator(svg.begin(), svg.end(), group); g != std::sregex_iterator();
       ++g) {
    const std::string name = (*g)[1], body = (*g)[2];
    names.push_back(name);
    for (auto r = std::sregex_iterator(body.begin(), body.end(), rect); r != std::sregex_iterator();
         ++r) {
      const std::pair<double, double> span{std::stod((*r)[2]), std::stod((*r)[3])};
      const std::string cls = (*r)[1];
      (cls == "bar"       ? bars
       : cls == "gap"     ? gaps
       : cls == "overlap" ? overlaps
                          : clipped)[name]
          .push_back(span);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"XY.ABC..HHZ", "XY.DEF..BHZ"}));
  // ABC: two bars either side of the gap, a mark at its start, one overlap, one clipped day.
  ASSERT_EQ(bars["XY.ABC..HHZ"].size(), 2u);
  // Coordinates are written to one decimal, so each can be off by 0.05. The first bar starts 23
  // hours in, at 160 + 324.6 = 484.6, and is 13 hours or 183.4 pixels wide.
  EXPECT_NEAR(bars["XY.ABC..HHZ"][0].first, x(At(2024, 59, 23)), 0.1);
  EXPECT_NEAR(bars["XY.ABC..HHZ"][0].second, x(At(2024, 60, 12)) - x(At(2024, 59, 23)), 0.1);
  EXPECT_NEAR(bars["XY.ABC..HHZ"][1].first, x(At(2024, 60, 13)), 0.1);
  ASSERT_EQ(gaps["XY.ABC..HHZ"].size(), 1u);
  EXPECT_NEAR(gaps["XY.ABC..HHZ"][0].first, x(At(2024, 60, 12)), 0.1);
  ASSERT_EQ(overlaps["XY.ABC..HHZ"].size(), 1u);
  EXPECT_NEAR(overlaps["XY.ABC..HHZ"][0].first, x(At(2024, 60, 20)), 0.1);
  ASSERT_EQ(clipped["XY.ABC..HHZ"].size(), 1u);
  EXPECT_NEAR(clipped["XY.ABC..HHZ"][0].first, x(At(2024, 60, 0)), 0.1);
  // DEF: one bar over the whole span, nothing else.
  ASSERT_EQ(bars["XY.DEF..BHZ"].size(), 1u);
  EXPECT_NEAR(bars["XY.DEF..BHZ"][0].second, width, 0.1);
  EXPECT_TRUE(gaps["XY.DEF..BHZ"].empty());
  // Day lines at the span's four midnights, its ends included.
  const std::regex dayLine("<line class=\"day\"");
  EXPECT_EQ(
      std::distance(std::sregex_iterator(svg.begin(), svg.end(), dayLine), std::sregex_iterator()),
      4);
  EXPECT_NE(svg.find("Availability 2024-02-28 00:00:00 to 2024-03-02 00:00:00 UTC"),
            std::string::npos);
  EXPECT_NE(svg.find("2 streams, 4 recordings, 1 gaps, 1 overlaps"), std::string::npos);
}

// A gap one sample long in a year stays visible, and a hundred streams over a year stay small.
TEST(AvailabilityTest, AYearOfAHundredStreamsStaysSmallAndShowsEveryGap) {
  const std::int64_t t0 = At(2023, 1, 0);
  std::vector<StreamRecording> recordings;
  for (int station = 0; station < 34; ++station) {
    char code[8];
    std::snprintf(code, sizeof code, "S%02d", station);
    for (const char* channel : {"HHZ", "HHN", "HHE"}) {
      for (int day = 0; day < 365; ++day) {
        StreamRecording r = Recording("f", t0 + day * 86'400 * kSecond, 86'400, 100, channel);
        r.station = code;
        // A one-sample gap every ten days, an overlap of a minute every thirty.
        if (day % 10 == 5) r.startMicros += kSecond / 100;
        if (day % 30 == 7) r.startMicros -= 60 * kSecond;
        // The key is the UTC day number counted from 1970; t0 is a midnight, so the division
        // leaves no remainder.
        if (day % 20 == 3) r.clippedByDay[(t0 / kMicrosPerDay) + day] = 1;
        recordings.push_back(r);
      }
    }
  }
  const std::vector<StreamAvailability> streams = BuildAvailability(recordings);
  ASSERT_EQ(streams.size(), 102u);
  const std::string svg = RenderAvailabilitySvg(streams);
  // Each row has 48 + 48 + 19 marks, 11,730 in all, so the limit leaves about 85 bytes a mark with
  // everything else included. Bars add little, since pieces less than a pixel apart are drawn as
  // one.
  EXPECT_LT(svg.size(), 1'000'000u);
  // Marks in the rows, after the legend's.
  const auto count = [&svg](const char* text) {
    std::size_t n = 0;
    for (std::size_t at = svg.find(text, svg.find("<g class=\"stream\"")); at != std::string::npos;
         at = svg.find(text, at + 1))
      ++n;
    return n;
  };
  // The day after each shifted one joins with the opposite junction.
  EXPECT_EQ(count("<rect class=\"gap\""), 102u * 48);
  // Days 5, 15 and on to 355 start 10 milliseconds late: 36 gaps before them and 36 overlaps
  // after. Days 7, 37 and on to 337 start a minute early: 12 overlaps before and 12 gaps after.
  // That makes 48 of each. A day is about 2.8 pixels wide, so the two-pixel overlap marks at days
  // 6 and 7 just stay apart and are not merged.
  EXPECT_EQ(count("<rect class=\"overlap\""), 102u * 48);
  EXPECT_EQ(count("<rect class=\"clipped\""), 102u * 19);
}

}  // namespace
}  // namespace sismova::fieldtools
