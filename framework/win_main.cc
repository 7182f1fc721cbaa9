// The program's start for a program built on the framework: it runs the one application object.
#include <windows.h>

#include "framework/application.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  auto* application = sismova::framework::Application::Current();
  return application ? application->Run() : 1;
}
