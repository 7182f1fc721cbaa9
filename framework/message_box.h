// Message boxes as the program shows them: modal, captioned with the program's title.
#pragma once

#include <windows.h>

#include <string>

namespace sismova::framework {

// The executable's file name without its extension, e.g. "sismova" for C:\Tools\sismova.exe.
std::string ProgramTitle();

// Shows `text` in a modal message box owned by `owner` (may be null), captioned ProgramTitle(),
// with the buttons and icon of `type` (MB_OK | MB_ICONWARNING ...). Returns the id of the button
// that closed it (IDOK ...), or 0 when the box could not be shown.
int ShowMessageBox(HWND owner, const std::string& text, UINT type);
// The same with the caption `caption`.
int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

}  // namespace sismova::framework
