#include "ui/sismova.h"

#include "ui/sismovadlg.h"

namespace sismova {

CSismovaApp theApp;

bool CSismovaApp::InitInstance() {
  // The progress bar's class was registered by Application::Run before this runs.
  CSismovaDlg dlg;
  SetMainWindow(&dlg);
  // How the window closed makes no difference: the program ends either way.
  dlg.DoModal();
  SetMainWindow(nullptr);
  return false;
}

}  // namespace sismova
