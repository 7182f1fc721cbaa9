#include "framework/message_box.h"

namespace sismova::framework {

std::string ProgramTitle() {
  char szModulePath[MAX_PATH];
  const DWORD dwLength = GetModuleFileNameA(nullptr, szModulePath, MAX_PATH);
  std::string name(szModulePath, dwLength);
  name.erase(0, name.find_last_of("\\/") + 1);
  // A name without an extension stays whole; only the last dot starts one.
  if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  return name;
}

int ShowMessageBox(HWND owner, const std::string& text, UINT type) {
  return ShowMessageBox(owner, text, ProgramTitle(), type);
}

int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  return MessageBoxA(owner, text.c_str(), caption.c_str(), type);
}

}  // namespace sismova::framework
