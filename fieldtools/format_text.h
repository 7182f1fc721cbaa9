// printf-style text for the field tools' messages and markup.
#pragma once

#include <string>

#include "platform/compiler.h"

namespace sismova::fieldtools {

// The text `format` gives with its arguments, cut at 511 characters.
std::string FormatText(const char* format, ...) SISMOVA_PRINTF_FORMAT(1, 2);

// Appends that text to `text`.
void AppendText(std::string& text, const char* format, ...) SISMOVA_PRINTF_FORMAT(2, 3);

}  // namespace sismova::fieldtools
