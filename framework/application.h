// The program's one application object: the program's start calls its InitInstance, which runs
// the main window, and the program ends when it returns.
#pragma once

#include <windows.h>

#include <string>

#include "framework/dialog.h"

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

  // Prepares the user interface (InitializeUserInterface), runs InitInstance and returns the
  // program's exit code: 0.
  int Run();

  // The application object, or null when the program defines none.
  static Application* Current() { return current_; }

  // The window whose closing ends the program; null until set.
  Dialog* MainWindow() const { return mainWindow_; }
  void SetMainWindow(Dialog* window) { mainWindow_ = window; }

 private:
  static Application* current_;
  Dialog* mainWindow_ = nullptr;
};

// Prepares the calling thread for the program's windows: registers the common control classes
// that dialog templates use (the progress bar) and initialises COM for the shell's dialogs.
// Application::Run does it for the program; a test program does it in its main.
void InitializeUserInterface();

// Resources of the program's module: an icon (null when missing) and a string (empty when
// missing).
HICON LoadIconResource(int nId);
std::string LoadStringResource(int nId);

}  // namespace sismova::framework
