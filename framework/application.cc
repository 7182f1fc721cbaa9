/*
 * Keeps the pointer to the application object from its construction to its destruction, and makes
 * the controls and COM ready before InitInstance opens windows that need them.
 */
#include "framework/application.h"

#include <commctrl.h>
#include <objbase.h>

namespace sismova::framework {

Application* Application::current_ = nullptr;

Application::Application() {
  current_ = this;
}

Application::~Application() {
  // A later object may have registered itself since; its pointer must outlast this one.
  if (current_ == this) current_ = nullptr;
}

int Application::Run() {
  InitializeUserInterface();
  // There is no message loop of the application's own: the main window runs its own, modally.
  InitInstance();
  return 0;
}

HICON LoadIconResource(int nId) {
  return ::LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(nId));
}

std::string LoadStringResource(int nId) {
  char szText[256];
  const int nLength = ::LoadStringA(GetModuleHandleA(nullptr), nId, szText, sizeof szText);
  // The length leaves out the terminator; a string longer than 255 characters arrives cut.
  return std::string(szText, nLength > 0 ? nLength : 0);
}

void InitializeUserInterface() {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

}  // namespace sismova::framework
