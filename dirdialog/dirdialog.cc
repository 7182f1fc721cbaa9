/*
 * Turns the system's open-file dialog into a folder picker. DoModal blocks in GetOpenFileNameA; at
 * CDN_INITDONE the hook subclasses the dialog's frame, lays a path edit and an Open button over
 * the original field and OK button, and hides those two. Keys in the edit and clicks on Open are
 * judged by the folder path rules, which ask the file system through Queries(). A jump of the list
 * runs in a loop: GoToFolder clicks the hidden OK button, and the CDN_FOLDERCHANGE that follows
 * writes the new path back into the edit. Open stores its result in g_strSelectedFolder, then ends
 * the dialog.
 */
#include "dirdialog/dirdialog.h"

#include <commctrl.h>
#include <dlgs.h>

#include <optional>
#include <vector>

#include "dirdialog/folder_path_rules.h"
#include "framework/message_box.h"

namespace sismova::dirdialog {

std::string g_strSelectedFolder;

namespace {

// Each bar becomes a NUL in CDirDialog's constructor, so the closing "||" yields the two NULs that
// end a filter list.
constexpr char kDefaultFilter[] = "Show Folders Only|.|All Files (*.*)|*.*||";
constexpr char kTitle[] = "Select Folder";
// Ids of the two subclasses in comctl32's subclass chain of a window.
constexpr UINT_PTR kFrameSubclassId = 1;
constexpr UINT_PTR kEditSubclassId = 2;

class Win32FolderQueries : public FolderQueries {
 public:
  std::optional<std::uint32_t> Attributes(const std::string& path) const override {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // A missing path and one whose attributes cannot be read both give nullopt.
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return attributes;
  }
  unsigned DriveType(const std::string& root) const override { return GetDriveTypeA(root.c_str()); }
  // The result is empty when nothing matches or the search fails. Files are skipped, but "." and
  // ".." are directories too and are returned whenever the pattern matches them.
  std::vector<std::string> FolderNames(const std::string& pattern) const override {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) names.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
  }
};

const Win32FolderQueries& Queries() {
  static const Win32FolderQueries queries;
  return queries;
}

std::string WindowText(HWND window) {
  std::string text(GetWindowTextLengthA(window), '\0');
  // The count passed includes the terminating NUL, which lands on the string's own terminator. The
  // second resize is needed because GetWindowTextLengthA may report more than the text's real
  // length.
  text.resize(GetWindowTextA(window, text.data(), static_cast<int>(text.size()) + 1));
  return text;
}

struct Selection {
  DWORD start = 0;
  DWORD end = 0;
};

Selection GetSelection(HWND edit) {
  Selection selection;
  // The positions are taken through the pointers because the message's return value packs them
  // into 16 bits each.
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&selection.start),
               reinterpret_cast<LPARAM>(&selection.end));
  return selection;
}

void SetSelection(HWND edit, DWORD start, DWORD end) {
  SendMessageA(edit, EM_SETSEL, start, end);
}

// The common dialog's own file-name field, which the picker hides and types into: the edit edt1
// in Windows' classic template; the combo box cmb13 where the dialog has no edt1 or keeps it
// hidden (Wine's dialog: a ComboBoxEx32 holding a ComboBox holding an Edit, all with id cmb13).
HWND FindFileNameControl(HWND frame) {
  const HWND edit = GetDlgItem(frame, edt1);
  // The style bit tells whether the control itself is hidden. IsWindowVisible would also need
  // every parent to be visible, which a dialog still being set up may not be.
  if (edit && (GetWindowLongA(edit, GWL_STYLE) & WS_VISIBLE)) return edit;
  const HWND combo = GetDlgItem(frame, cmb13);
  return combo ? combo : edit;
}

RECT RectInClient(HWND window, HWND parent) {
  RECT rect;
  GetWindowRect(window, &rect);
  // With a count of 2 the rectangle is converted as two points, its top left and bottom right
  // corners.
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Moves `window` directly below `previous` in the z-order. A null `previous` equals HWND_TOP and
// puts it first.
void PlaceAfter(HWND window, HWND previous) {
  SetWindowPos(window, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Centres `frame` on its owner, or on the work area when it has none.
void CentreOnOwner(HWND frame) {
  RECT area;
  const HWND owner = GetWindow(frame, GW_OWNER);
  if (owner && IsWindowVisible(owner)) {
    GetWindowRect(owner, &area);
  } else {
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  }
  RECT rect;
  GetWindowRect(frame, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // With an owner from x = 100 to 900 and a frame 500 wide, the left edge is 100 + (800 - 500) / 2
  // = 250. A frame wider than the area sticks out equally on both sides.
  SetWindowPos(frame, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PutCaretAtEnd(HWND edit) {
  const int length = GetWindowTextLengthA(edit);
  SetSelection(edit, length, length);
  // EM_SETSEL does not scroll by itself; without this the end of a path longer than the field
  // could stay out of sight.
  SendMessageA(edit, EM_SCROLLCARET, 0, 0);
}

}  // namespace

CDlgWnd::~CDlgWnd() {
  Detach();
}

// Lets go of an earlier frame first, so one object serves one frame at a time. The handles are set
// only after the subclass is in place; on failure both stay null.
bool CDlgWnd::Attach(HWND frame, HWND fileNameControl) {
  Detach();
  if (!SetWindowSubclass(frame, SubclassProc, kFrameSubclassId,
                         reinterpret_cast<DWORD_PTR>(this))) {
    return false;
  }
  hwnd_ = frame;
  fileNameControl_ = fileNameControl;
  return true;
}

// May be called repeatedly: the destructor, Attach and WM_NCDESTROY all come here, and a null
// hwnd_ means there is nothing left to remove.
void CDlgWnd::Detach() {
  if (!hwnd_) return;
  RemoveWindowSubclass(hwnd_, SubclassProc, kFrameSubclassId);
  hwnd_ = nullptr;
  fileNameControl_ = nullptr;
}

LRESULT CALLBACK CDlgWnd::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR self) {
  auto* frame = reinterpret_cast<CDlgWnd*>(self);
  if (message == WM_COMMAND && LOWORD(wParam) == kOpenButtonId && HIWORD(wParam) == BN_CLICKED) {
    frame->OnOpenClicked();
    return 0;
  }
  // The rest of the chain handles the message before Detach takes this procedure out of it.
  // Afterwards hwnd_ is null, so the destructor does not touch a dead window.
  if (message == WM_NCDESTROY) {
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    frame->Detach();
    return result;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

// The picker ends on an accepted path or on Yes to the question; a refusal or a No returns early,
// leaving g_strSelectedFolder as it was.
void CDlgWnd::OnOpenClicked() {
  const HWND edit = GetDlgItem(hwnd_, kPathEditId);
  const OpenDecision decision = DecideOpen(WindowText(edit), Queries());
  switch (decision.kind) {
    case OpenDecision::Kind::kRefuse:
      framework::ShowMessageBox(hwnd_, decision.message, MB_OK | MB_ICONEXCLAMATION);
      SetFocus(edit);
      return;
    case OpenDecision::Kind::kAskToCreate:
      // The picker creates nothing: Yes hands the caller a folder that may not exist yet. The list
      // has nowhere to go then, and the common dialog, given the path, would answer the user's Yes
      // with its own "path does not exist" box.
      if (framework::ShowMessageBox(hwnd_, decision.message, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        SetFocus(edit);
        return;
      }
      break;
    case OpenDecision::Kind::kAccept:
      GoToFolder(decision.path);
      break;
  }
  // The path comes from the decision, not from the edit, whose text GoToFolder may just have
  // replaced with the list's folder and a trailing backslash.
  g_strSelectedFolder = decision.path;
  EndDialog(hwnd_, IDOK);
}

void CDlgWnd::GoToFolder(const std::string& path) {
  const HWND edit = GetDlgItem(hwnd_, kPathEditId);
  SetWindowTextA(fileNameControl_, PathForCommonDialog(path).c_str());
  // Text and selection are saved before the click, because the folder change it causes overwrites
  // both.
  const std::string saved = WindowText(edit);
  const Selection selection = GetSelection(edit);
  // A click on the hidden OK button makes the common dialog take its file-name field as typed: a
  // folder moves the list, whose folder change rewrites the path edit before the click returns.
  const HWND ok = GetDlgItem(hwnd_, IDOK);
  // Sent rather than posted, so the outcome can be read straight after. Press and release both
  // fall on the button's point (0, 0), which makes a full click; its WM_COMMAND carries IDOK and
  // so passes through the frame's SubclassProc untouched.
  SendMessageA(ok, WM_LBUTTONDOWN, 0, 0);
  SendMessageA(ok, WM_LBUTTONUP, 0, 0);
  const std::string now = WindowText(edit);
  if (JumpWasMade(saved, now)) {
    // An end of -1 means the end of the text, so with the start there too the selection is empty
    // and the caret stands last.
    SetSelection(edit, static_cast<DWORD>(now.size()), static_cast<DWORD>(-1));
  } else {
    SetWindowTextA(edit, saved.c_str());
    SetSelection(edit, selection.start, selection.end);
  }
}

CDirEdit::~CDirEdit() {
  // CDirDialog declares the edit after the frame, so the edit is destroyed first and frame_ stays
  // valid for its whole life.
  if (hwnd_) RemoveWindowSubclass(hwnd_, SubclassProc, kEditSubclassId);
}

bool CDirEdit::Create(CDlgWnd& frame, const RECT& bounds) {
  // ES_AUTOHSCROLL lets a path grow longer than the field is wide.
  hwnd_ = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                          bounds.left, bounds.top, bounds.right - bounds.left,
                          bounds.bottom - bounds.top, frame.Handle(),
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPathEditId)),
                          GetModuleHandleA(nullptr), nullptr);
  if (!hwnd_) return false;
  frame_ = &frame;
  if (SetWindowSubclass(hwnd_, SubclassProc, kEditSubclassId, reinterpret_cast<DWORD_PTR>(this))) {
    return true;
  }
  // An edit without the subclass would not react to typed paths, so it is removed again and
  // Handle() stays null.
  DestroyWindow(hwnd_);
  hwnd_ = nullptr;
  return false;
}

LRESULT CALLBACK CDirEdit::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR, DWORD_PTR self) {
  auto* edit = reinterpret_cast<CDirEdit*>(self);
  switch (message) {
    case WM_CHAR:
      return edit->OnChar(wParam, lParam);
    case WM_KEYDOWN:
      return edit->OnKeyDown(wParam, lParam);
    case WM_GETDLGCODE:
      return edit->OnGetDlgCode(wParam, lParam);
    case WM_NCDESTROY:
      // Unlike in CDlgWnd, the subclass is removed before the message goes on. Clearing hwnd_
      // makes OnFolderChange and the destructor leave the edit alone from here on.
      RemoveWindowSubclass(window, SubclassProc, kEditSubclassId);
      edit->hwnd_ = nullptr;
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CDirEdit::OnGetDlgCode(WPARAM wParam, LPARAM lParam) {
  // The flag is added to the standard edit's own answer, which keeps its other flags, and stops
  // the dialog manager from taking Tab, Enter and Escape before the edit sees them.
  return DefSubclassProc(hwnd_, WM_GETDLGCODE, wParam, lParam) | DLGC_WANTALLKEYS;
}

LRESULT CDirEdit::OnChar(WPARAM character, LPARAM lParam) {
  switch (character) {
    case '\t':
      // TRUE says that wParam is the handle of the control to focus. Going through the dialog,
      // unlike a bare SetFocus, also keeps the default button's state right.
      SendMessageA(GetParent(hwnd_), WM_NEXTDLGCTL,
                   reinterpret_cast<WPARAM>(GetDlgItem(GetParent(hwnd_), kOpenButtonId)), TRUE);
      return 0;
    case '\r':
    case '\n':
      OnEnter();
      return 0;
    default:
      // The standard edit works first, so that MoveOrComplete reads the text with the character
      // already in it.
      DefSubclassProc(hwnd_, WM_CHAR, character, lParam);
      // Backspace must not complete: with "Program Files" completed from "Prog", it erases the
      // selected "ram Files", and completing again would bring those letters straight back.
      MoveOrComplete(character != '\b');
      return 0;
  }
}

LRESULT CDirEdit::OnKeyDown(WPARAM key, LPARAM lParam) {
  // Enter is this edit's own character (OnChar). Wine's standard edit, inside a dialog, would
  // also take its key as the dialog's and click the default button, Open.
  if (key == VK_RETURN) return 0;
  const LRESULT result = DefSubclassProc(hwnd_, WM_KEYDOWN, key, lParam);
  // Delete produces no WM_CHAR, so OnChar never sees it. As with Backspace, it may move the list
  // but not complete a name.
  if (key == VK_DELETE) MoveOrComplete(false);
  return result;
}

// A refusal ends here with a message; a question goes on only after Yes. No folder is created
// either way, and if the list cannot move, GoToFolder restores the typed text.
void CDirEdit::OnEnter() {
  const EnterPlan plan = PlanEnter(WindowText(hwnd_), Queries());
  if (plan.refusal) {
    framework::ShowMessageBox(GetParent(hwnd_), *plan.refusal, MB_OK | MB_ICONEXCLAMATION);
    SetFocus(hwnd_);
    return;
  }
  if (plan.question && framework::ShowMessageBox(GetParent(hwnd_), *plan.question,
                                                 MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  GoToFolder(plan.path);
  if (plan.endWithBackslash) {
    // Read afresh, since a successful jump has already replaced the text with one ending in a
    // backslash; then only the caret is moved.
    const std::string text = WindowText(hwnd_);
    const std::string ended = WithTrailingBackslash(text);
    if (ended != text) SetWindowTextA(hwnd_, ended.c_str());
    PutCaretAtEnd(hwnd_);
  }
  SetFocus(hwnd_);
}

void CDirEdit::MoveOrComplete(bool mayComplete) {
  const std::string text = WindowText(hwnd_);
  const Selection selection = GetSelection(hwnd_);
  // The start of the selection is compared, so selected text before the end also rules out
  // completion. For "C:\Da", 5 characters long, only a start of 5 counts.
  const bool caretAtEnd = selection.start == text.size();
  switch (DecideAfterEdit(text, mayComplete && caretAtEnd, Queries())) {
    case AfterEdit::kGoToFolder:
      GoToFolder(text);
      break;
    case AfterEdit::kCompleteName:
      if (const std::optional<Completion> completion = CompleteFolderName(text, Queries())) {
        // Replacing the text loses the selection, hence the copy taken above. "C:\Prog" with the
        // caret at 7 becomes "C:\Program Files" with 9 letters added, and 7 to 16 is selected.
        SetWindowTextA(hwnd_, completion->text.c_str());
        // The added letters stay selected, so the next character typed replaces them.
        SetSelection(hwnd_, selection.start, selection.end + static_cast<DWORD>(completion->added));
      }
      break;
    case AfterEdit::kNothing:
      break;
  }
  SetFocus(hwnd_);
}

void CDirEdit::GoToFolder(const std::string& path) {
  frame_->GoToFolder(path);
}

CDirDialog::CDirDialog(const char* startFolder, const char* filter, HWND parent)
    : m_strCurrentFolder(startFolder ? startFolder : ""),
      m_strFilterText(filter ? filter : kDefaultFilter),
      hasStartFolder_(startFolder != nullptr) {
  // "Notes|*.txt||" becomes "Notes", NUL, "*.txt", NUL, NUL. The string keeps embedded NULs, so
  // its buffer can be handed over whole.
  for (char& c : m_strFilterText) {
    if (c == '|') c = '\0';
  }
  ofn_.lStructSize = sizeof(ofn_);
  ofn_.hwndOwner = parent;
  // ofn_ points into this very object, here and in lCustData, so the object must stay where it is
  // while the dialog runs.
  ofn_.lpstrFile = fileName_;
  ofn_.nMaxFile = MAX_PATH;
  ofn_.lpstrInitialDir = startFolder;
  ofn_.lpstrTitle = kTitle;
  ofn_.Flags =
      OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLEHOOK;
  ofn_.lCustData = reinterpret_cast<LPARAM>(this);
  ofn_.lpfnHook = HookProc;
}

CDirDialog::~CDirDialog() = default;

INT_PTR CDirDialog::DoModal() {
  // Taken here, so that the pointer is the filter text's as it is now.
  ofn_.lpstrFilter = m_strFilterText.c_str();
  // The dialog reads this buffer as the initial file name; empty means none. Clearing it and the
  // error lets the same object run again.
  fileName_[0] = '\0';
  lastError_ = 0;
  if (GetOpenFileNameA(&ofn_)) return IDOK;
  // An error recorded by the hook takes precedence. Otherwise CommDlgExtendedError gives 0 for a
  // plain cancel, which is how IDCANCEL is told from -1.
  if (lastError_ == 0) lastError_ = CommDlgExtendedError();
  return lastError_ == 0 ? IDCANCEL : -1;
}

UINT_PTR CALLBACK CDirDialog::HookProc(HWND hook, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // The hook has no other way to its CDirDialog: the pointer travels in lCustData and is kept in
    // the window. Messages arriving before this one find it null and are left to the default
    // handling.
    SetWindowLongPtrA(hook, GWLP_USERDATA,
                      reinterpret_cast<const OPENFILENAMEA*>(lParam)->lCustData);
    return TRUE;
  }
  auto* dialog = reinterpret_cast<CDirDialog*>(GetWindowLongPtrA(hook, GWLP_USERDATA));
  if (message != WM_NOTIFY || !dialog) return 0;
  // The hook dialog is a child of the common dialog's frame, which holds the controls.
  const HWND frame = GetParent(hook);
  switch (reinterpret_cast<const OFNOTIFYA*>(lParam)->hdr.code) {
    case CDN_INITDONE:
      if (!dialog->OnInitDone(frame)) {
        // Without its own controls the picker could neither show a path nor accept one.
        dialog->lastError_ = GetLastError() ? GetLastError() : ERROR_INVALID_WINDOW_HANDLE;
        // Ends the dialog as a cancel, but the nonzero lastError_ set above makes DoModal return
        // -1.
        EndDialog(frame, IDCANCEL);
      }
      break;
    case CDN_FOLDERCHANGE:
      dialog->OnFolderChange(frame);
      break;
    case CDN_FILEOK:
      // A dialog procedure returns a notification's result through DWLP_MSGRESULT; the TRUE
      // returned below only says that the result is set.
      SetWindowLongPtrA(hook, DWLP_MSGRESULT, dialog->OnFileNameOK());
      return TRUE;
  }
  return 0;
}

BOOL CDirDialog::OnFileNameOK() {
  // Nonzero rejects the name and keeps the dialog open. This matters for GoToFolder too, whose
  // click on OK would otherwise close the picker if the text named a file.
  return TRUE;
}

bool CDirDialog::OnInitDone(HWND frame) {
  SetDlgItemTextA(frame, stc3, "Folder:");
  // Must run before the field is hidden below, since the choice depends on which control is
  // visible. Attach comes before Create because the edit takes its parent from the frame's handle.
  const HWND fileName = FindFileNameControl(frame);
  if (!fileName || !m_wndFrame.Attach(frame, fileName) ||
      !m_editPath.Create(m_wndFrame, RectInClient(fileName, frame))) {
    return false;
  }
  const HWND edit = m_editPath.Handle();
  if (hasStartFolder_) SetWindowTextA(edit, m_strCurrentFolder.c_str());
  SendMessageA(edit, WM_SETFONT, SendMessageA(fileName, WM_GETFONT, 0, 0), TRUE);
  SetWindowLongA(edit, GWL_EXSTYLE, GetWindowLongA(edit, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
  // A changed frame style takes effect only with SWP_FRAMECHANGED; size, place and order stay as
  // they are.
  SetWindowPos(edit, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // The z-order of the frame's children is also their tab order: the edit follows its label.
  PlaceAfter(edit, GetDlgItem(frame, stc3));

  const HWND ok = GetDlgItem(frame, IDOK);
  const RECT okBounds = RectInClient(ok, frame);
  m_btnOpen = CreateWindowExA(
      0, "BUTTON", "Open", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, okBounds.left,
      okBounds.top, okBounds.right - okBounds.left, okBounds.bottom - okBounds.top, frame,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kOpenButtonId)), GetModuleHandleA(nullptr),
      nullptr);
  if (!m_btnOpen) return false;
  SendMessageA(m_btnOpen, WM_SETFONT, SendMessageA(ok, WM_GETFONT, 0, 0), TRUE);
  // With the next line, Tab goes from the path edit to Open and then to Cancel.
  PlaceAfter(m_btnOpen, edit);
  PlaceAfter(GetDlgItem(frame, IDCANCEL), m_btnOpen);

  // OK gives up the default look, and DM_SETDEFID makes Open the button that Enter presses from
  // other controls.
  SendMessageA(ok, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  SendMessageA(frame, DM_SETDEFID, kOpenButtonId, 0);
  // Both controls are hidden, not destroyed: GoToFolder still writes into the field and clicks OK.
  SendMessageA(frame, CDM_HIDECONTROL, IDOK, 0);
  SendMessageA(frame, CDM_HIDECONTROL, GetDlgCtrlID(fileName), 0);
  CentreOnOwner(frame);
  return true;
}

void CDirDialog::OnFolderChange(HWND frame) {
  char folder[MAX_PATH] = "";
  // A result of zero or less means the folder has no path to give; the buffer is then emptied so
  // that no partial text is used.
  if (SendMessageA(frame, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder)) <= 0) {
    folder[0] = '\0';
  }
  m_strCurrentFolder = WithTrailingBackslash(folder);
  const HWND edit = m_editPath.Handle();
  // The member above is updated even when there is no edit to show it in.
  if (!edit) return;
  // Setting the text sends the edit no WM_CHAR, so MoveOrComplete does not run and the list is not
  // moved a second time.
  SetWindowTextA(edit, m_strCurrentFolder.c_str());
  PutCaretAtEnd(edit);
  SetFocus(edit);
}

}  // namespace sismova::dirdialog
