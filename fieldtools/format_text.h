// printf-style text and grouped counts for the field tools' messages and markup.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/compiler.h"

namespace sismova::fieldtools {

// The text `format` gives with its arguments, cut at 511 characters.
std::string FormatText(const char* format, ...) SISMOVA_PRINTF_FORMAT(1, 2);

// Appends that text to `text`.
void AppendText(std::string& text, const char* format, ...) SISMOVA_PRINTF_FORMAT(2, 3);

// `value` with its digits in groups of three apart by commas, after `minus` when it is negative,
// e.g. "-8,388,608".
std::string GroupedText(std::int64_t value, std::string_view minus = "-");

}  // namespace sismova::fieldtools
