/*
 * Sizes the buffer with room for the terminator, then trims it to the copied count.
 */
#include "framework/controls.h"

namespace sismova::framework {

std::string Control::GetText() const {
  std::string text(GetWindowTextLengthA(hwnd_) + 1, '\0');
  text.resize(GetWindowTextA(hwnd_, text.data(), static_cast<int>(text.size())));
  return text;
}

}  // namespace sismova::framework
