// printf-style text for the field tools' messages and markup.
#pragma once

#include <string>

namespace sismova::fieldtools {

// The text `format` gives with its arguments, cut at 511 characters.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends that text to `text`.
void AppendText(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace sismova::fieldtools
