// The forms of a batch's availability (availability.h): JSON, RFC 4180 CSV, an SVG picture, and
// the lines for the end of a batch.
//
// Elements of the picture, for programs that read it back: the <svg> element carries the span
// (data-start, data-end, in microseconds) and the plot's x range (data-left, data-width); one
// <g class="stream"> per stream with its name in data-stream and its row in data-top and
// data-height, holding <rect class="bar">, <rect class="gap">, <rect class="overlap"> and
// <rect class="clipped"> elements; <line class="day"> elements at UTC midnights.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fieldtools/availability.h"

namespace sismova::fieldtools {

enum class AvailabilityFormat { kJson, kCsv, kSvg };

// The form a path asks for: ".json", ".csv" or ".svg" at its end, in any letter case.
std::optional<AvailabilityFormat> AvailabilityFormatFor(std::string_view path);
inline constexpr const char* kAvailabilityNameRule =
    "the availability's name must end in .json, .csv or .svg";

// What an availability describes, which the picture's title says: the recordings a batch
// converted ("Availability ..."), or what an archive's day files hold ("Archive contents ...",
// its recordings the stretches of consecutive records).
enum class AvailabilitySubject { kConvertedFiles, kArchive };

std::string FormatAvailabilityJson(const std::vector<StreamAvailability>& streams);
// RFC 4180: a header line, then a line per stream and day; CR LF ends each.
std::string FormatAvailabilityCsv(const std::vector<StreamAvailability>& streams);
std::string RenderAvailabilitySvg(
    const std::vector<StreamAvailability>& streams,
    AvailabilitySubject subject = AvailabilitySubject::kConvertedFiles);
std::string FormatAvailability(const std::vector<StreamAvailability>& streams,
                               AvailabilityFormat format,
                               AvailabilitySubject subject = AvailabilitySubject::kConvertedFiles);

// Writes the availability whole or not at all, in the form its name asks for. Returns an empty
// text, or why it could not be written (nothing is left behind then).
std::string WriteAvailability(const std::string& path,
                              const std::vector<StreamAvailability>& streams,
                              AvailabilitySubject subject = AvailabilitySubject::kConvertedFiles);

// The lines for the end of a batch: one per stream with gaps or overlaps, e.g.
// "XY.ABC..HHZ: 5 recordings, 2 gaps (3600.006 s), 1 overlap (0.010 s)"; the channels of a
// station that differ only in their last letter and agree in every count share one line, that
// letter given as '?'.
// An archive's say "stretches" for "recordings".
std::vector<std::string> AvailabilitySummary(
    const std::vector<StreamAvailability>& streams,
    AvailabilitySubject subject = AvailabilitySubject::kConvertedFiles);

}  // namespace sismova::fieldtools
