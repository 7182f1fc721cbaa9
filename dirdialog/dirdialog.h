// The folder picker: the system's open-file common dialog in its hooked Explorer-style form, with
// a filter under which the list shows folders only, and the dialog's own file-name field and OK
// button hidden behind a path edit and an "Open" button. The edit moves the list to a typed folder
// and completes folder names; Open checks the typed path and closes the picker with it.
//
//   CDirDialog picker("C:\\Data", nullptr, owner);
//   if (picker.DoModal() == IDOK) use(g_strSelectedFolder);
//
// Everything runs on the thread that calls DoModal, inside its modal loop.
//
// Names: the picker's published members keep the names its callers know (CDirDialog's m_ members
// and g_strSelectedFolder); everything else here is named as in the rest of the code: functions
// in PascalCase, private members in camelCase with a trailing underscore.
#pragma once

#include <windows.h>

#include <commdlg.h>

#include <string>

namespace sismova::dirdialog {

// Control ids of the picker's own controls in the common dialog's frame.
inline constexpr int kPathEditId = 181;
inline constexpr int kOpenButtonId = 182;

// The folder that the last picker accepted, in the form it was checked in (an empty text, a single
// backslash, a drive as typed, any other path without a trailing backslash); empty until a picker
// accepts one. It outlives every picker.
extern std::string g_strSelectedFolder;

// The subclass of the common dialog's frame window, so that the frame's command from the "Open"
// button reaches the picker. Attached at the dialog's initialisation, detached when the frame is
// destroyed.
class CDlgWnd {
 public:
  CDlgWnd() = default;
  ~CDlgWnd();
  CDlgWnd(const CDlgWnd&) = delete;
  CDlgWnd& operator=(const CDlgWnd&) = delete;

  // `fileNameControl`: the common dialog's own file-name field, hidden, that GoToFolder types into.
  // False when the frame cannot be subclassed.
  bool Attach(HWND frame, HWND fileNameControl);
  HWND Handle() const { return hwnd_; }

  // Checks the path edit's text and closes the picker with it, or refuses it with a message and
  // keeps the picker open with the focus in the edit (the "Open" button, also the default button).
  void OnOpenClicked();
  // Moves the list to `path` by handing it to the common dialog as if typed into its own file-name
  // field and confirmed. When the list did not go there, the path edit gets back the text and
  // selection it had; otherwise the caret goes to the end of the edit's new text.
  void GoToFolder(const std::string& path);

 private:
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
  void Detach();

  HWND hwnd_ = nullptr;
  HWND fileNameControl_ = nullptr;
};

// The path edit (control 181). It keeps Tab, Enter and Escape for itself: Tab gives the focus to
// "Open", Enter moves the list to the typed folder (never closing the picker), and typing moves the
// list at each backslash after an existing folder's name and completes folder names at the end.
class CDirEdit {
 public:
  CDirEdit() = default;
  ~CDirEdit();
  CDirEdit(const CDirEdit&) = delete;
  CDirEdit& operator=(const CDirEdit&) = delete;

  // Creates the edit as a child of the subclassed `frame` over `bounds` (frame client
  // coordinates); the edit moves the list through the frame's GoToFolder. False when the edit
  // cannot be made.
  bool Create(CDlgWnd& frame, const RECT& bounds);
  HWND Handle() const { return hwnd_; }

 private:
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
  LRESULT OnChar(WPARAM character, LPARAM lParam);
  LRESULT OnKeyDown(WPARAM key, LPARAM lParam);
  LRESULT OnGetDlgCode(WPARAM wParam, LPARAM lParam);
  void OnEnter();
  // Moves the list or completes the name after the standard edit changed the text.
  void MoveOrComplete(bool mayComplete);
  void GoToFolder(const std::string& path);

  HWND hwnd_ = nullptr;
  CDlgWnd* frame_ = nullptr;
};

class CDirDialog {
 public:
  // `startFolder` (or null) is where the list starts; the common dialog reads the caller's text
  // itself, so it must stay valid until DoModal returns. `filter` (or null for folders only, with
  // "All Files (*.*)" to choose) is in the form "Description|pattern|...||". `parent` (or null)
  // owns the picker.
  CDirDialog(const char* startFolder, const char* filter, HWND parent);
  ~CDirDialog();
  CDirDialog(const CDirDialog&) = delete;
  CDirDialog& operator=(const CDirDialog&) = delete;

  // Runs the picker: IDOK when Open accepted a folder (then in g_strSelectedFolder), IDCANCEL when
  // the user cancelled, -1 when the picker could not be shown: LastError() then holds the common
  // dialog's error code (CommDlgExtendedError) or, when the picker's own controls could not be
  // made, the system's (GetLastError).
  INT_PTR DoModal();
  DWORD LastError() const { return lastError_; }

  // The caller's start folder until the picker runs; from then on, at every folder change, the
  // folder the list shows, ending in a backslash (empty for a folder without a file-system path).
  std::string m_strCurrentFolder;
  // The filter in the common dialog's form: texts each ended by a NUL, a second NUL at the end.
  std::string m_strFilterText;
  CDlgWnd m_wndFrame;
  CDirEdit m_editPath;
  HWND m_btnOpen = nullptr;

 private:
  static UINT_PTR CALLBACK HookProc(HWND hook, UINT message, WPARAM wParam, LPARAM lParam);
  // Answers CDN_FILEOK: never accept a file name, so only Open and Cancel close the picker.
  BOOL OnFileNameOK();
  // Sets up the picker's controls in the frame; false when they cannot be made.
  bool OnInitDone(HWND frame);
  void OnFolderChange(HWND frame);

  bool hasStartFolder_;
  char fileName_[MAX_PATH] = {};
  OPENFILENAMEA ofn_ = {};
  DWORD lastError_ = 0;
};

}  // namespace sismova::dirdialog
