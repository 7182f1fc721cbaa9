// The program's one application object: the program's start calls its InitInstance, which runs
// the main window, and the program ends when it returns.
#pragma once

#include <windows.h>

#include <string>

namespace sismova::framework {

class Application {
 public:
  // Registers this object as the program's one application object (there must be one, defined at
  // namespace scope so that it exists before the program starts).
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The program's work. Returns false to end the program.
  virtual bool InitInstance() = 0;

  // Registers the control classes, runs InitInstance and returns the program's exit code: 0.
  int Run();

  // The application object, or null when the program defines none.
  static Application* Current() { return current_; }

  // The window whose closing ends the program; null until set.
  HWND MainWindow() const { return mainWindow_; }
  void SetMainWindow(HWND window) { mainWindow_ = window; }

  // Resources of the program's module: an icon (null when missing) and a string (empty when
  // missing).
  HICON LoadIconResource(int nId) const;
  std::string LoadStringResource(int nId) const;

 private:
  static Application* current_;
  HWND mainWindow_ = nullptr;
};

// Registers the common control classes the dialogs' templates use (the progress bar). Run once per
// process before a dialog is created; Application::Run does it for the program.
void RegisterCommonControls();

}  // namespace sismova::framework
