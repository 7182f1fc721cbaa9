// The application object of "Data Converter": it runs the main window modally, and the program
// ends when the window closes.
#pragma once

#include "framework/application.h"

namespace sismova {

class CSismovaApp : public framework::Application {
 public:
  // Runs the main window modally; returns false so that the program then ends.
  bool InitInstance() override;
};

// The program's one application object.
extern CSismovaApp theApp;

}  // namespace sismova
