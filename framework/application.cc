#include "framework/application.h"

#include <commctrl.h>

namespace sismova::framework {

Application* Application::current_ = nullptr;

Application::Application() {
  current_ = this;
}

Application::~Application() {
  if (current_ == this) current_ = nullptr;
}

int Application::Run() {
  RegisterCommonControls();
  // There is no message loop of the application's own: the main window runs its own, modally.
  InitInstance();
  return 0;
}

HICON Application::LoadIconResource(int nId) const {
  return ::LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(nId));
}

std::string Application::LoadStringResource(int nId) const {
  char szText[256];
  const int nLength = ::LoadStringA(GetModuleHandleA(nullptr), nId, szText, sizeof szText);
  return std::string(szText, nLength > 0 ? nLength : 0);
}

void RegisterCommonControls() {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
}

}  // namespace sismova::framework
