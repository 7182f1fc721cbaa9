/*
 * Draws the availability as an SVG picture with a row of bars and marks for each stream.
 * RenderAvailabilitySvg first has FrameFor measure the time span, the totals and each row's place;
 * the Append functions then add their parts to one growing string. Scale turns times into x
 * positions for bars, marks and axis alike, so they line up. The order of the calls matters: the
 * head opens the element that the last line closes, and SVG paints later elements over earlier
 * ones, which puts the axis lines under the bars.
 */
#include "fieldtools/availability_forms.h"

#include <algorithm>

#include "fieldtools/format_text.h"

namespace sismova::fieldtools {

namespace {

// Rounds down where plain division rounds toward zero: FloorDiv(-1, 10) is -1 while -1 / 10 is 0.
// Times before 1970 are negative and need this.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The picture's frame, in pixels.
constexpr int kWidth = 1200;
constexpr int kLeft = 160;  // the labels' column
constexpr int kPlotWidth = kWidth - kLeft - 24;
constexpr int kTop = 58;
constexpr int kRowHeight = 12;
constexpr int kBarHeight = 8;
constexpr int kStationGap = 8;
constexpr double kMinMark = 2.0;  // the narrowest gap, overlap or clipping mark

// Maps t0 to 160 and t1 to 1176 in a straight line. t1 must be above t0, or X divides by zero;
// times outside the span are not clamped.
struct Scale {
  std::int64_t t0, t1;
  double X(std::int64_t t) const {
    return kLeft + static_cast<double>(t - t0) * kPlotWidth / static_cast<double>(t1 - t0);
  }
};

// Marks of one kind along a row, each at least kMinMark wide; one that would touch the previous
// joins it, so that a row never holds more marks than it has room for.
void AppendMarks(std::string& svg, const char* cls, const std::vector<Junction>& junctions,
                 const Scale& scale, double y, double height) {
  double from = -1, to = -1;
  auto flush = [&] {
    if (from < 0) return;
    AppendText(svg, "<rect class=\"%s\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>",
               cls, from, y, to - from, height);
  };
  for (const Junction& j : junctions) {
    const double x = scale.X(j.startMicros);
    const double end = std::max(scale.X(j.endMicros), x + kMinMark);
    // Needs the junctions in order of start. With marks starting at 300 and 301.5, the first is
    // widened to 300 to 302, the second touches it, and one mark from 300 to 303.5 is drawn.
    if (from >= 0 && x <= to) {
      to = std::max(to, end);
      continue;
    }
    flush();
    from = x;
    to = end;
  }
  // The last mark is still open here and would be lost without this.
  flush();
  svg += '\n';
}

// Where the rows go: the span drawn, the totals the title gives, each row's top.
struct Frame {
  Scale scale{0, 1};
  std::int64_t recordings = 0, gaps = 0, overlaps = 0;
  std::vector<int> tops;
  int rowsEnd = kTop;
  int height = 0;
};

// Each tops[i] is the row of streams[i], so both must be walked with the same index. With no
// streams the span stays 0 to 1, there are no rows and the height is 58 + 40.
Frame FrameFor(const std::vector<StreamAvailability>& streams) {
  Frame frame;
  Scale& scale = frame.scale;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const StreamAvailability& s = streams[i];
    // The first stream replaces the default span; a minimum against 0 would stretch the picture
    // back to 1970.
    scale.t0 = i == 0 ? s.startMicros : std::min(scale.t0, s.startMicros);
    scale.t1 = i == 0 ? s.endMicros : std::max(scale.t1, s.endMicros);
    frame.recordings += s.recordings;
    frame.gaps += static_cast<std::int64_t>(s.gaps.size());
    frame.overlaps += static_cast<std::int64_t>(s.overlaps.size());
  }
  // Keeps the span's length above zero, since Scale::X and the time axis divide by it.
  if (scale.t1 <= scale.t0) scale.t1 = scale.t0 + 1;

  // Rows, a little apart between stations.
  int y = kTop;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    // Compares neighbours only, so a station's streams must stand together. Two rows of one
    // station start at 58 and 70, the next station's at 90.
    if (i > 0 && (streams[i].network != streams[i - 1].network ||
                  streams[i].station != streams[i - 1].station)) {
      y += kStationGap;
    }
    frame.tops.push_back(y);
    y += kRowHeight;
  }
  frame.rowsEnd = y;
  // Leaves room for the dates 16 pixels below the rows and the hours 28 below.
  frame.height = frame.rowsEnd + 40;
  return frame;
}

void AppendHead(std::string& svg, const Frame& frame) {
  AppendText(svg,
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
             "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\" font-size=\"10\" ",
             kWidth, frame.height, kWidth, frame.height);
  AppendText(svg, "data-start=\"%lld\" data-end=\"%lld\" data-left=\"%d\" data-width=\"%d\">\n",
             static_cast<long long>(frame.scale.t0), static_cast<long long>(frame.scale.t1), kLeft,
             kPlotWidth);
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg +=
      "<style>.bar{fill:#4c78a8}.gap{fill:#d62728}.overlap{fill:#f58518}.clipped{fill:#7b3294}"
      ".day{stroke:#ccc;stroke-width:1}.hour{stroke:#eee;stroke-width:1}"
      ".label{font-family:monospace}</style>\n";
}

// Title: the span and the counts.
void AppendTitle(std::string& svg, const Frame& frame, std::size_t streamCount, bool archive) {
  // The text has the shape 2024-02-29T01:00:00.000000Z: its first ten characters are the date, the
  // eight from position 11 the time. The fraction is cut off, not rounded.
  const std::string start = FormatMicrosTime(frame.scale.t0);
  const std::string end = FormatMicrosTime(frame.scale.t1);
  AppendText(svg,
             "<text class=\"title\" x=\"%d\" y=\"20\" font-size=\"13\" font-weight=\"bold\">"
             "%s %s %s to %s %s UTC</text>\n",
             kLeft, archive ? "Archive contents" : "Availability", start.substr(0, 10).c_str(),
             start.substr(11, 8).c_str(), end.substr(0, 10).c_str(), end.substr(11, 8).c_str());
  AppendText(svg,
             "<text class=\"counts\" x=\"%d\" y=\"36\">%lld streams, %lld %s, %lld gaps, "
             "%lld overlaps</text>\n",
             kLeft, static_cast<long long>(streamCount), static_cast<long long>(frame.recordings),
             archive ? "stretches" : "recordings", static_cast<long long>(frame.gaps),
             static_cast<long long>(frame.overlaps));
}

void AppendLegend(std::string& svg) {
  const struct {
    const char* cls;
    const char* name;
  } legend[] = {
      {"bar", "recorded"}, {"gap", "gap"}, {"overlap", "overlap"}, {"clipped", "clipped day"}};
  int lx = kLeft + 420;
  for (const auto& item : legend) {
    AppendText(svg,
               "<rect class=\"%s\" x=\"%d\" y=\"28\" width=\"10\" height=\"8\"/><text x=\"%d\" "
               "y=\"36\">%s</text>\n",
               item.cls, lx, lx + 14, item.name);
    lx += 90;
  }
}

// Day lines at UTC midnights, as dense as the width allows, labelled further apart; hours too
// when the span is short.
void AppendTimeAxis(std::string& svg, const Frame& frame) {
  const Scale& scale = frame.scale;
  const int rowsEnd = frame.rowsEnd;
  const double pixelsPerDay =
      static_cast<double>(kMicrosPerDay) * kPlotWidth / static_cast<double>(scale.t1 - scale.t0);
  auto stepFor = [pixelsPerDay](double spacing) {
    for (std::int64_t step : {1, 2, 7, 14, 28, 56, 91, 182, 364, 728}) {
      if (pixelsPerDay * static_cast<double>(step) >= spacing) return step;
    }
    return std::int64_t{1456};
  };
  // Over a year a day is 2.8 pixels wide: lines come every 2 days (5.6 pixels) and dates every 56,
  // since 28 days reach only 78 pixels. A date is written only on a day that has a line, so
  // labelStep must be a multiple of lineStep; with spacings of 4 and 80 and the steps listed above
  // it is.
  const std::int64_t lineStep = stepFor(4), labelStep = stepFor(80);
  // The first midnight at or after t0: taking off a microsecond before going on to the next day
  // keeps a midnight that is the start itself.
  const std::int64_t firstDay = DayOf(scale.t0 - 1) + 1, lastDay = DayOf(scale.t1);
  for (std::int64_t day = firstDay; day <= lastDay; ++day) {
    const std::int64_t sinceFirst = day - firstDay;
    if (sinceFirst % lineStep != 0) continue;
    const double x = scale.X(day * kMicrosPerDay);
    AppendText(svg, "<line class=\"day\" x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\"/>", x,
               kTop - 4, x, rowsEnd + 4);
    if (sinceFirst % labelStep == 0) {
      // A date at the plot's right end ends there, within the picture.
      const char* anchor = x > kLeft + kPlotWidth - 30 ? "end" : "middle";
      AppendText(svg, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"%s\">%s</text>", x, rowsEnd + 16,
                 anchor, FormatDay(day).c_str());
    }
    svg += '\n';
  }
  const double pixelsPerHour = pixelsPerDay / 24;
  if (pixelsPerHour >= 8) {
    std::int64_t hourStep = 1;
    // Each step divides 24, so the hours fall alike on each day. A one-day span has 42.3 pixels an
    // hour and gets step 2; at the least width of 8 the step is 12, or 96 pixels.
    for (std::int64_t step : {1, 2, 3, 6, 12}) {
      hourStep = step;
      if (pixelsPerHour * static_cast<double>(step) >= 50) break;
    }
    const std::int64_t hour = 3'600 * kMicrosPerSecond;
    for (std::int64_t h = FloorDiv(scale.t0 - 1, hour) + 1; h * hour <= scale.t1; ++h) {
      if (h % 24 == 0 || h % hourStep != 0) continue;
      const double x = scale.X(h * hour);
      AppendText(
          svg,
          "<line class=\"hour\" x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\"/>"
          "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\" fill=\"#666\">%02lld:00</text>\n",
          x, kTop - 4, x, rowsEnd + 4, x, rowsEnd + 28, static_cast<long long>(h % 24));
    }
  }
}

// Covered stretches, joined where what lies between them is narrower than a pixel: the gap marks
// still show it.
void AppendBars(std::string& svg, const StreamAvailability& s, const Scale& scale, double barY) {
  double from = -1, to = -1;
  auto bar = [&] {
    if (from < 0) return;
    AppendText(svg, "<rect class=\"bar\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%d\"/>",
               from, barY, std::max(to - from, 1.0), kBarHeight);
  };
  for (const auto& [a, b] : s.covered) {
    const double xa = scale.X(a), xb = scale.X(b);
    // Needs the stretches in order of time. An hour's gap in a three-day picture is 14.1 pixels
    // and splits the bar; a minute's gap in a year's picture is 0.002 and does not.
    if (from >= 0 && xa - to < 1.0) {
      to = std::max(to, xb);
      continue;
    }
    bar();
    from = xa;
    to = xb;
  }
  bar();
  svg += '\n';
}

// The days with clipped samples, as a thin line under the bar.
void AppendClippedDays(std::string& svg, const StreamAvailability& s, const Scale& scale,
                       double barY) {
  // Borrows Junction for its two times, so that AppendMarks can widen short days and join clipped
  // days that follow each other.
  std::vector<Junction> clippedDays;
  for (const DayRow& d : s.days) {
    if (d.clippedSamples == 0) continue;
    // The span may start or end within a day; without these limits the mark would run out of the
    // plot.
    const std::int64_t dayStart = std::max(d.day * kMicrosPerDay, scale.t0);
    const std::int64_t dayEnd = std::min((d.day + 1) * kMicrosPerDay, scale.t1);
    clippedDays.push_back({dayStart, dayEnd, {}, {}});
  }
  if (!clippedDays.empty()) {
    AppendMarks(svg, "clipped", clippedDays, scale, barY + kBarHeight, 2);
  }
}

// Gap marks come after the bars because AppendBars may have drawn straight across a narrow gap,
// and they are taller so that they stand out. In a row at 58 the bar fills 60 to 68, a gap mark 59
// to 69, and clipping lies under the bar at 68 to 70.
void AppendStreamRow(std::string& svg, const StreamAvailability& s, const Scale& scale, int top) {
  const double barY = top + (kRowHeight - kBarHeight) / 2.0;
  AppendText(svg, "<g class=\"stream\" data-stream=\"%s\" data-top=\"%d\" data-height=\"%d\">",
             s.Name().c_str(), top, kRowHeight);
  AppendText(svg, "<text class=\"label\" x=\"%d\" y=\"%d\" text-anchor=\"end\">%s</text>\n",
             kLeft - 6, top + kRowHeight - 2, s.Name().c_str());
  AppendBars(svg, s, scale, barY);
  AppendMarks(svg, "overlap", s.overlaps, scale, barY, kBarHeight);
  AppendMarks(svg, "gap", s.gaps, scale, top + 1, kRowHeight - 2);
  AppendClippedDays(svg, s, scale, barY);
  svg += "</g>\n";
}

}  // namespace

std::string RenderAvailabilitySvg(const std::vector<StreamAvailability>& streams,
                                  AvailabilitySubject subject) {
  const Frame frame = FrameFor(streams);
  std::string svg;
  AppendHead(svg, frame);
  AppendTitle(svg, frame, streams.size(), subject == AvailabilitySubject::kArchive);
  AppendLegend(svg);
  AppendTimeAxis(svg, frame);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    AppendStreamRow(svg, streams[i], frame.scale, frame.tops[i]);
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace sismova::fieldtools
