// The quick-look picture of one recorder file: its three components stacked (Z, N, E) as SVG, so
// that a dead, clipped or flat channel shows at a glance in any browser.
//
// Each panel draws the minimum-maximum envelope of its component over kPlotColumns pixel columns:
// with n samples, C = min(n, kPlotColumns) columns, column c covering samples
// [c * n / C, (c + 1) * n / C), every one of them counted. The vertical scale runs from the
// component's smallest sample (panel bottom, less kPanelPadding) to its largest (panel top, plus
// kPanelPadding), and the range is written in counts. A component with a full-scale sample is
// marked "clipped" and the columns holding one get a red tick at the panel's top; a component
// whose samples are all equal is marked "flat". Below the panels runs a UTC time axis; the title
// names station, network, channel, rate, and the times of the first and the last sample.
//
// Elements the picture is made of, for programs that read it back: one <g class="panel"> per
// component with its channel in data-channel and its panel box in data-top and data-height;
// inside it a <path class="envelope"> (top edge left to right through the column maxima, then the
// bottom edge right to left through the minima, x at column centres), <text class="range"> and
// <text class="marker"> elements, and a <path class="clip-ticks">.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/recorder_file.h"

namespace sismova::fieldtools {

inline constexpr int kPlotColumns = 1100;
inline constexpr int kPanelPadding = 4;

// One recorder file's components and the names and times the picture shows.
struct QuickLookTrace {
  std::string_view station;
  std::string_view network;
  std::string_view channelId;  // the channel without its component letter, e.g. "HH"
  std::int32_t samplesPerSecond = 0;
  std::int64_t startTicks = 0;             // time of the first sample, ticks since 1970
  const std::int32_t* components[3] = {};  // Z, N, E
  std::size_t sampleCount = 0;             // per component, at least 1
};

// Renders the picture as SVG text into `svg`, replacing its content (its capacity is reused).
void RenderQuickLook(const QuickLookTrace& trace, std::string& svg);

}  // namespace sismova::fieldtools
