/*
 * Turns printf-style formats and integers into text for messages and markup. Both variadic
 * functions go through one helper, which formats into a fixed buffer on the stack and then appends
 * to the string.
 */
#include "fieldtools/format_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace sismova::fieldtools {

namespace {

void AppendFormatted(std::string& text, const char* format, va_list arguments) {
  char buffer[512];
  const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  // vsnprintf returns the length the whole text would have, or a negative number on failure.
  // Clamping turns 601 into the 511 characters the buffer holds before its terminator, and a
  // failure into nothing appended.
  text.append(buffer, static_cast<std::size_t>(std::clamp(length, 0, int{sizeof buffer} - 1)));
}

}  // namespace

std::string FormatText(const char* format, ...) {
  std::string text;
  va_list arguments;
  va_start(arguments, format);
  AppendFormatted(text, format, arguments);
  va_end(arguments);
  return text;
}

void AppendText(std::string& text, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  AppendFormatted(text, format, arguments);
  va_end(arguments);
}

std::string GroupedText(std::int64_t value, std::string_view minus) {
  // The magnitude as unsigned, so that the most negative value has one too.
  const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                            : static_cast<std::uint64_t>(value);
  const std::string digits = std::to_string(magnitude);
  std::string text = value < 0 ? std::string(minus) : std::string();
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when a multiple of three digits remain: in "1000", before index
    // 1.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

}  // namespace sismova::fieldtools
