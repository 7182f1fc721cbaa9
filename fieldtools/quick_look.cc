/*
 * Draws the three components of a recording as SVG text appended to one string. RenderQuickLook
 * writes the panel backgrounds, time axis and title, then has BuildEnvelope reduce each component
 * to the extremes of its pixel columns and AppendPanel draw them. The order of these calls is the
 * painting order, since SVG lays later elements over earlier ones. A single Envelope is refilled
 * for each component, and PanelTop keeps the backgrounds, the panels and the axis aligned.
 */
#include "fieldtools/quick_look.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "conversion/codes.h"
#include "fieldtools/format_text.h"
#include "mseed/utc_time.h"
#include "platform/compiler.h"

namespace sismova::fieldtools {

namespace {

// Layout in pixels.
constexpr int kWidth = 1280;
constexpr int kPlotLeft = 90;
constexpr int kTitleHeight = 44;
constexpr int kPanelHeight = 160;
constexpr int kPanelGap = 14;
constexpr int kAxisHeight = 56;
// The sum is 44 + 480 + 28 + 56 = 608 px, with gaps only between panels and none below the last.
constexpr int kHeight = kTitleHeight + 3 * kPanelHeight + 2 * kPanelGap + kAxisHeight;
constexpr int kPlotRight = kPlotLeft + kPlotColumns;

// Tops lie at 44, 218 and 392. AppendTimeAxis also asks for component 3, one past the last, to
// find where the panels end.
constexpr int PanelTop(int component) {
  return kTitleHeight + component * (kPanelHeight + kPanelGap);
}

constexpr const char* kEnvelopeColour = "#1f4e79";
constexpr const char* kClipColour = "#c62828";
constexpr const char* kFlatColour = "#e65100";
// A white outline under a panel's texts keeps them readable over the envelope.
constexpr const char* kHalo =
    "stroke=\"#ffffff\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\"";

// Text from a recorder header may hold characters that mean markup.
void AppendEscaped(std::string& svg, std::string_view text) {
  // Quotes are escaped as well because AppendPanel puts the channel inside an attribute, not only
  // in element text.
  for (char c : text) {
    switch (c) {
      case '&':
        svg += "&amp;";
        break;
      case '<':
        svg += "&lt;";
        break;
      case '>':
        svg += "&gt;";
        break;
      case '"':
        svg += "&quot;";
        break;
      default:
        svg += c;
    }
  }
}

// Counts with thousands separators and a true minus sign, e.g. "−8,388,608".
std::string FormatCounts(std::int64_t value) {
  return GroupedText(value, "\u2212");
}

// A coordinate to 0.1 px, e.g. "172.5": envelopes have thousands of them, too many for printf.
void AppendCoordinate(std::string& svg, double value) {
  // Rounding happens once, on the tenths, so a carry reaches the whole part: 172.96 becomes 1730
  // tenths and prints "173.0". The value must not be negative, or the last digit would fall below
  // '0'; coordinates inside the picture meet this.
  const long tenths = std::lround(value * 10);
  char text[24];
  char* end = std::to_chars(text, text + sizeof text, tenths / 10).ptr;
  *end++ = '.';
  *end++ = static_cast<char>('0' + tenths % 10);
  svg.append(text, end);
}

struct Column {
  std::int32_t low, high;
};

struct Envelope {
  // Only the first columnCount entries hold data; the rest are unset or left from an earlier
  // component.
  Column columns[kPlotColumns];
  int columnCount = 0;
  std::int32_t low = 0, high = 0;
};

// The smallest and largest of samples[0 .. count - 1], count >= 1. The picture reads every sample,
// so four at a time in a vector register where the compiler has vector extensions, two registers
// apart so that neither waits for the other; elsewhere one at a time, with the same result.
Column MinMax(const std::int32_t* samples, std::size_t count) {
  std::int32_t low = samples[0], high = samples[0];
  std::size_t i = 0;
#if SISMOVA_VECTOR_EXTENSIONS
  using Lanes = std::int32_t __attribute__((vector_size(16)));
  constexpr std::size_t kLanes = sizeof(Lanes) / sizeof(std::int32_t);
  // The vector part needs eight samples to fill both registers. Shorter columns go wholly to the
  // scalar loop below, with i still 0.
  if (count >= 2 * kLanes) {
    Lanes low0, low1;
    // Columns start at arbitrary samples, so the address may not be aligned to 16 bytes; memcpy
    // loads from any address.
    std::memcpy(&low0, samples, sizeof low0);
    std::memcpy(&low1, samples + kLanes, sizeof low1);
    Lanes high0 = low0, high1 = low1;
    for (i = 2 * kLanes; i + 2 * kLanes <= count; i += 2 * kLanes) {
      Lanes next0, next1;
      std::memcpy(&next0, samples + i, sizeof next0);
      std::memcpy(&next1, samples + i + kLanes, sizeof next1);
      // A vector comparison yields a mask per lane, so each lane picks its own smaller value
      // without a branch.
      low0 = next0 < low0 ? next0 : low0;
      high0 = next0 > high0 ? next0 : high0;
      low1 = next1 < low1 ? next1 : low1;
      high1 = next1 > high1 ? next1 : high1;
    }
    // Folds the eight separate lane results into one minimum and one maximum.
    for (std::size_t k = 0; k < kLanes; ++k) {
      low = std::min({low, low0[k], low1[k]});
      high = std::max({high, high0[k], high1[k]});
    }
  }
#endif
  // Takes up where the vector loop stopped. With 21 samples the registers cover 0 to 15 and this
  // loop reads 16 to 20.
  for (; i < count; ++i) {
    low = std::min(low, samples[i]);
    high = std::max(high, samples[i]);
  }
  return {low, high};
}

// Every sample of its column counts: a single spike or a full-scale stretch shows.
void BuildEnvelope(const std::int32_t* samples, std::size_t count, Envelope& envelope) {
  envelope.columnCount = static_cast<int>(std::min<std::size_t>(count, kPlotColumns));
  const std::size_t columns = static_cast<std::size_t>(envelope.columnCount);
  std::size_t begin = 0;
  for (std::size_t c = 0; c < columns; ++c) {
    // Each end is computed from the whole count, so rounding does not accumulate and the last end
    // is exactly `count`. With 300,000 samples in 1,100 columns the first ends at 272 and the
    // second at 545. As there are never more columns than samples, no column is empty, which
    // MinMax requires.
    const std::size_t end = (c + 1) * count / columns;
    envelope.columns[c] = MinMax(samples + begin, end - begin);
    begin = end;
  }
  // The overall range is gathered from the columns rather than by a second pass over the samples.
  // It starts from column 0, which exists because there is at least one sample.
  envelope.low = envelope.columns[0].low;
  envelope.high = envelope.columns[0].high;
  for (std::size_t c = 1; c < columns; ++c) {
    envelope.low = std::min(envelope.low, envelope.columns[c].low);
    envelope.high = std::max(envelope.high, envelope.columns[c].high);
  }
}

// Full scale is a matter of magnitude, so if any sample of the column reaches it, one of the two
// extremes does too.
bool IsFullScale(const Column& column) {
  return IsFullScaleSample(column.high) || IsFullScaleSample(column.low);
}

void AppendPanel(std::string& svg, const QuickLookTrace& trace, int component,
                 const Envelope& envelope) {
  const int top = PanelTop(component);
  std::string channel(trace.channelId);
  channel += kComponentLetters[component];

  svg += "<g class=\"panel\" data-channel=\"";
  AppendEscaped(svg, channel);
  AppendText(svg, "\" data-top=\"%d\" data-height=\"%d\">\n", top, kPanelHeight);
  AppendText(svg,
             "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" "
             "stroke=\"#9e9e9e\"/>\n",
             kPlotLeft, top, kPlotColumns, kPanelHeight);
  AppendText(svg, "<text x=\"%d\" y=\"%d\" font-size=\"16\" font-weight=\"bold\">", 14,
             top + kPanelHeight / 2 + 6);
  AppendEscaped(svg, channel);
  svg += "</text>\n";

  // Column centres; values from the panel's top (largest sample) to its bottom (smallest).
  const double columnWidth = static_cast<double>(kPlotColumns) / envelope.columnCount;
  // Subtracting in double avoids overflow, as two 32-bit samples can lie further apart than a
  // 32-bit integer holds.
  const double span = static_cast<double>(envelope.high) - envelope.low;
  const double usable = kPanelHeight - 2 * kPanelPadding;
  // With 1,100 columns each is 1 px wide and the first centre is 90.5. With five samples each is
  // 220 px wide and the first centre is 200.
  auto x = [&](int c) { return kPlotLeft + (c + 0.5) * columnWidth; };
  // SVG's y grows downward, hence the distance is measured from the largest value. For a range of
  // -100 to 300, the value 100 lies 200 * 152 / 400 = 76 px below the padding, 80 px below the
  // top. A flat component has no span to divide by and goes to the middle.
  auto y = [&](std::int32_t value) {
    return span == 0
               ? top + kPanelHeight / 2.0
               : top + kPanelPadding + (envelope.high - static_cast<double>(value)) * usable / span;
  };
  // The outline is stroked as well as filled: where a column's minimum equals its maximum the
  // shape has no area, and only the stroke shows. The path opens with its "M", so the first point
  // below adds no command letter.
  AppendText(svg,
             "<path class=\"envelope\" fill=\"%s\" stroke=\"%s\" stroke-width=\"1\" "
             "stroke-linejoin=\"round\" stroke-linecap=\"round\" d=\"M",
             kEnvelopeColour, kEnvelopeColour);
  auto point = [&](int c, std::int32_t value) {
    AppendCoordinate(svg, x(c));
    svg += ' ';
    AppendCoordinate(svg, y(value));
  };
  for (int c = 0; c < envelope.columnCount; ++c) {
    if (c) svg += 'L';
    point(c, envelope.columns[c].high);
  }
  // Returning along the minima from right to left makes one closed shape of both edges.
  for (int c = envelope.columnCount - 1; c >= 0; --c) {
    svg += 'L';
    point(c, envelope.columns[c].low);
  }
  svg += "Z\"/>\n";

  bool clipped = false;
  svg += "<path class=\"clip-ticks\" stroke=\"";
  svg += kClipColour;
  svg += "\" stroke-width=\"2\" d=\"";
  // The path element is written even if no column is clipped, with an empty "d", so every panel
  // has the same structure. Each tick runs 8 px down from the panel's top.
  for (int c = 0; c < envelope.columnCount; ++c) {
    if (!IsFullScale(envelope.columns[c])) continue;
    clipped = true;
    AppendText(svg, "M%.1f %dv8", x(c), top);
  }
  svg += "\"/>\n";

  AppendText(svg,
             "<text class=\"range\" x=\"%d\" y=\"%d\" font-size=\"12\" fill=\"#424242\" "
             "text-anchor=\"end\" %s>",
             kPlotRight - 6, top + 15, kHalo);
  svg += FormatCounts(envelope.low) + " to " + FormatCounts(envelope.high) + " counts</text>\n";
  // Each marker moves the next one 70 px to the right, because a component stuck at full scale is
  // both clipped and flat.
  int markerX = kPlotLeft + 8;
  auto marker = [&](const char* text, const char* colour) {
    AppendText(svg,
               "<text class=\"marker\" x=\"%d\" y=\"%d\" font-size=\"14\" font-weight=\"bold\" "
               "fill=\"%s\" %s>%s</text>\n",
               markerX, top + 18, colour, kHalo, text);
    markerX += 70;
  };
  if (clipped) marker("clipped", kClipColour);
  if (envelope.low == envelope.high) marker("flat", kFlatColour);
  svg += "</g>\n";
}

// Tick spacings in ticks of 0.0001 s, from a tenth of a second to ten days.
constexpr std::int64_t kTickSteps[] = {
    1'000,       2'000,       5'000,       10'000,        20'000,        50'000,
    100'000,     150'000,     300'000,     600'000,       1'200'000,     3'000'000,
    6'000'000,   9'000'000,   18'000'000,  36'000'000,    72'000'000,    108'000'000,
    216'000'000, 432'000'000, 864'000'000, 1'728'000'000, 4'320'000'000, 8'640'000'000};
// This limits the steps in the span, not the labels: a start exactly on a multiple can show nine
// ticks.
constexpr int kMaxTicks = 8;

void AppendTimeAxis(std::string& svg, const QuickLookTrace& trace) {
  const int plotBottom = PanelTop(3) - kPanelGap;
  // The columns span the samples' intervals: from the first sample to one period after the last.
  const double spanTicks =
      static_cast<double>(trace.sampleCount) * kTicksPerSecond / trace.samplesPerSecond;
  // The longest step is the fallback when none of them keeps within kMaxTicks; a longer span then
  // simply gets more ticks.
  std::int64_t step = kTickSteps[std::size(kTickSteps) - 1];
  // The steps ascend, so the first that fits is the finest. For 50 minutes, 30,000,000 ticks,
  // five-minute steps would make ten, so ten-minute steps are taken, making five.
  for (std::int64_t candidate : kTickSteps) {
    if (spanTicks / static_cast<double>(candidate) <= kMaxTicks) {
      step = candidate;
      break;
    }
  }
  svg += "<g class=\"time-axis\" font-size=\"12\" fill=\"#212121\" text-anchor=\"middle\">\n";
  const std::int64_t start = trace.startTicks;
  // The first multiple of the step at or after the start.
  std::int64_t tick = (start / step + (start % step > 0)) * step;
  for (; static_cast<double>(tick - start) <= spanTicks; tick += step) {
    const double at = kPlotLeft + static_cast<double>(tick - start) / spanTicks * kPlotColumns;
    AppendText(svg,
               "<path stroke=\"#e0e0e0\" d=\"M%.1f %dV%d\"/><path stroke=\"#616161\" "
               "d=\"M%.1f %dv6\"/>",
               at, kTitleHeight, plotBottom, at, plotBottom);
    const CalendarTime t = ToCalendar(tick);
    // The label shows only what the step can change. Steps below a second are multiples of 1,000
    // ticks, so dividing by 1,000 leaves exactly the tenths digit.
    if (step < kTicksPerSecond) {
      AppendText(svg, "<text x=\"%.1f\" y=\"%d\">%02d:%02d:%02d.%d</text>\n", at, plotBottom + 22,
                 t.hour, t.minute, t.second, t.ticks / 1000);
    } else if (step < 60 * kTicksPerSecond) {
      AppendText(svg, "<text x=\"%.1f\" y=\"%d\">%02d:%02d:%02d</text>\n", at, plotBottom + 22,
                 t.hour, t.minute, t.second);
    } else if (step < kTicksPerDay) {
      AppendText(svg, "<text x=\"%.1f\" y=\"%d\">%02d:%02d</text>\n", at, plotBottom + 22, t.hour,
                 t.minute);
    } else {
      AppendText(svg, "<text x=\"%.1f\" y=\"%d\">%02d-%02d</text>\n", at, plotBottom + 22, t.month,
                 t.day);
    }
  }
  // Tick labels below a day's step carry no date, so the caption gives the date of the first
  // sample.
  const CalendarTime first = ToCalendar(start);
  AppendText(svg,
             "<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">UTC, from %04d-%02d-%02d (day "
             "%03d)</text>\n",
             kPlotLeft + kPlotColumns / 2, plotBottom + 46, first.year, first.month, first.day,
             DayNumberInYear(start));
  svg += "</g>\n";
}

}  // namespace

void RenderQuickLook(const QuickLookTrace& trace, std::string& svg) {
  svg.clear();
  AppendText(
      svg,
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d "
      "%d\" font-family=\"DejaVu Sans, Verdana, sans-serif\">\n",
      kWidth, kHeight, kWidth, kHeight);
  AppendText(svg, "<rect width=\"%d\" height=\"%d\" fill=\"#fafafa\"/>\n", kWidth, kHeight);
  // Panels white, then the time grid, then the envelopes over it.
  for (int component = 0; component < 3; ++component) {
    AppendText(svg, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n",
               kPlotLeft, PanelTop(component), kPlotColumns, kPanelHeight);
  }
  AppendTimeAxis(svg, trace);

  // The last sample starts count - 1 periods after the first, so the title ends one period before
  // the right edge of the axis.
  const std::int64_t last =
      trace.startTicks +
      SampleOffsetTicks(static_cast<std::int64_t>(trace.sampleCount) - 1, trace.samplesPerSecond);
  svg += "<text class=\"title\" x=\"14\" y=\"28\" font-size=\"15\">Station ";
  AppendEscaped(svg, trace.station);
  svg += " \u00b7 network ";
  AppendEscaped(svg, trace.network);
  svg += " \u00b7 channels ";
  for (std::size_t c = 0; c < kComponentCount; ++c) {
    AppendEscaped(svg, trace.channelId);
    svg += kComponentLetters[c];
    svg += c + 1 == kComponentCount ? "" : ", ";
  }
  AppendText(svg, " \u00b7 %d sps \u00b7 ", trace.samplesPerSecond);
  svg += FormatIsoTime(trace.startTicks) + " to " + FormatIsoTime(last) + " \u00b7 " +
         FormatCounts(static_cast<std::int64_t>(trace.sampleCount)) + " samples each</text>\n";

  // One envelope at a time: its columns are all the picture keeps of the samples.
  Envelope envelope;
  // Each pass overwrites the previous component's columns, so a panel must be drawn before the
  // next envelope is built.
  for (int component = 0; component < 3; ++component) {
    BuildEnvelope(trace.components[component], trace.sampleCount, envelope);
    AppendPanel(svg, trace, component, envelope);
  }
  svg += "</svg>\n";
}

}  // namespace sismova::fieldtools
