#include "fieldtools/format_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace sismova::fieldtools {

namespace {

void AppendFormatted(std::string& text, const char* format, va_list arguments) {
  char buffer[512];
  const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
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

}  // namespace sismova::fieldtools
