// A dialog window built from a template resource, with its messages delivered to a C++ object.
#pragma once

#include <windows.h>

namespace sismova::framework {

class Dialog {
 public:
  // `nTemplateId`: the dialog template resource in the program's module.
  explicit Dialog(int nTemplateId) : nTemplateId_(nTemplateId) {}
  // Detaches the object from its window; a window still open (modeless) is destroyed.
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // The window opens centred on its owner, or on the screen when it has none.
  // Creates the window and runs it modally until EndDialog. Returns the id passed to EndDialog,
  // or -1 when the window could not be created.
  INT_PTR DoModal(HWND parent = nullptr);
  // Creates the window modeless, for a host that runs its own message loop and passes each message
  // through IsDialogMessage (a test). Returns the window, or null when it could not be created.
  HWND Create(HWND parent = nullptr);
  // The window while it exists, else null.
  HWND Handle() const { return hwnd_; }
  // Ends the dialog: DoModal returns `nResult`; a modeless window is destroyed.
  void EndDialog(int nResult);

 protected:
  // Every message of the window, from WM_INITDIALOG on, comes here first. Returns what a dialog
  // procedure returns: nonzero for a handled message, or the result itself for the messages whose
  // result a dialog procedure returns directly (WM_INITDIALOG, WM_QUERYDRAGICON ...). Derived
  // classes handle their messages and pass the rest to Dialog::WindowProc, which gives the default
  // handling: WM_INITDIALOG to OnInitDialog, IDOK to OnOK, IDCANCEL and WM_CLOSE to OnCancel,
  // everything else to the system's dialog handling.
  virtual INT_PTR WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

  // Binds member controls to the window's controls; run by OnInitDialog and UpdateData.
  virtual void DoDataExchange() {}
  void UpdateData() { DoDataExchange(); }

  // Runs the data exchange. Returns TRUE so that the system puts the focus on the first control
  // that takes it; a derived class returns FALSE when it set the focus itself or set none.
  virtual BOOL OnInitDialog();
  // Enter (outside a push button) and Esc: both end the dialog, with IDOK and IDCANCEL.
  virtual void OnOK();
  virtual void OnCancel();

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Handles `message`, showing what a handler throws in a box with the error icon, so that no
  // exception leaves the dialog procedure and the window stays usable.
  INT_PTR SafeWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

  int nTemplateId_;
  HWND hwnd_ = nullptr;
  bool bModal_ = false;
};

}  // namespace sismova::framework
