// The folder picker on the real open-file common dialog, driven as a user drives it: characters
// typed into the path edit one by one, keys pressed through the dialog's own message loop, buttons
// clicked, message boxes answered, on a folder tree made for each test.
#include "dirdialog/dirdialog.h"

#include <commctrl.h>
#include <dlgs.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dirdialog/pick_folder.h"
#include "framework/message_box.h"
#include "tests/windows/support/message_box_watcher.h"

namespace sismova::dirdialog {
namespace {

using testing::BoxIcon;
using testing::MessageBoxWatcher;
using testing::ShownMessageBox;

// A folder tree in the temporary folder, removed with everything in it at the end of its scope:
// the folders Data (holding the file notes.txt), Documents, Program Files and WINDOWS, and the file
// Program notes.txt.
class PickerTree {
 public:
  PickerTree() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    temp_ = temp;
    // A name no earlier run left behind: Wine gives its processes the same few ids again.
    for (int n = 1; root_.empty(); ++n) {
      const std::string name = temp_ + "sismova-picker-" + std::to_string(n) + "\\";
      if (CreateDirectoryA(name.c_str(), nullptr)) {
        root_ = name;
      } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
        ADD_FAILURE() << "cannot create " << name;
        return;
      }
    }
    for (const char* folder : {"Data", "Documents", "Program Files", "WINDOWS"}) {
      EXPECT_TRUE(CreateDirectoryA((root_ + folder).c_str(), nullptr)) << root_ + folder;
    }
    for (const char* file : {"Data\\notes.txt", "Program notes.txt"}) {
      const HANDLE handle = CreateFileA((root_ + file).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      EXPECT_NE(handle, INVALID_HANDLE_VALUE) << root_ + file;
      CloseHandle(handle);
    }
  }
  ~PickerTree() {
    // The common dialog makes the folder its list shows the current one, which cannot be removed.
    SetCurrentDirectoryA(temp_.c_str());
    if (!root_.empty()) {
      EXPECT_TRUE(Remove(root_)) << root_;
    }
  }
  PickerTree(const PickerTree&) = delete;
  PickerTree& operator=(const PickerTree&) = delete;

  // The tree's folder, ending in a backslash.
  const std::string& root() const { return root_; }

 private:
  static bool Remove(const std::string& folder) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          Remove(folder + name + "\\");
        } else {
          DeleteFileA((folder + name).c_str());
        }
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    return RemoveDirectoryA(folder.c_str());
  }

  std::string temp_;
  std::string root_;
};

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string TextOf(HWND window) {
  std::string text(GetWindowTextLengthA(window) + 1, '\0');
  text.resize(GetWindowTextA(window, text.data(), static_cast<int>(text.size())));
  return text;
}

// Runs a picker and drives it from inside its own modal loop: each step runs on a tick of a thread
// timer, and what a step posts is handled before the next tick, since a thread's posted messages
// always come before its timer messages. So each step sees the effects of the ones before it, and
// nothing waits on the clock. A box shown on the way is answered by the test's MessageBoxWatcher
// through a posted click, which its loop also takes before any tick.
class PickerDriver {
 public:
  using Step = std::function<void()>;

  // Runs `picker` through `steps`; the last step is expected to close it. Returns DoModal's result.
  INT_PTR Run(CDirDialog& picker, std::vector<Step> steps) {
    return Run([&] { return picker.DoModal(); }, std::move(steps));
  }

  // Runs `showPicker`, which shows a picker, through `steps`. Returns what `showPicker` returns.
  INT_PTR Run(const std::function<INT_PTR()>& showPicker, std::vector<Step> steps) {
    steps_ = std::move(steps);
    next_ = 0;
    frame_ = nullptr;
    stopped_ = false;
    current_ = this;
    const UINT_PTR timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, OnTick);
    const INT_PTR result = showPicker();
    KillTimer(nullptr, timer);
    current_ = nullptr;
    EXPECT_EQ(next_, steps_.size()) << "the picker closed before its last step";
    return result;
  }

  HWND frame() const { return frame_; }
  HWND edit() const { return GetDlgItem(frame_, kPathEditId); }
  HWND open() const { return GetDlgItem(frame_, kOpenButtonId); }
  std::string EditText() const { return TextOf(edit()); }
  // The edit's selection, as [start, end).
  std::pair<DWORD, DWORD> Selection() const {
    DWORD start = 0, end = 0;
    SendMessageA(edit(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return {start, end};
  }
  // The folder the list shows, ending in a backslash.
  std::string ListFolder() const {
    char folder[MAX_PATH] = "";
    SendMessageA(frame_, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
    const std::string path = folder;
    return path.empty() || path.back() == '\\' ? path : path + "\\";
  }

  // Types `text` into the path edit, one character after the other.
  void Type(const std::string& text) const {
    for (char c : text) PostMessageA(edit(), WM_CHAR, static_cast<unsigned char>(c), 1);
  }
  // Presses a key in the path edit; the dialog's loop routes it as it routes the keyboard's.
  void Press(UINT key) const {
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC)) << 16;
    PostMessageA(edit(), WM_KEYDOWN, key, scan | 1);
    PostMessageA(edit(), WM_KEYUP, key, scan | 1 | (1 << 30) | (1u << 31));
  }
  // Selects text in the edit (the caret at `end`), as the mouse would.
  void Select(DWORD start, DWORD end) const { PostMessageA(edit(), EM_SETSEL, start, end); }
  void Click(HWND button) const { PostMessageA(button, BM_CLICK, 0, 0); }
  void ClickOpen() const { Click(open()); }
  void ClickCancel() const { Click(GetDlgItem(frame_, IDCANCEL)); }

 private:
  static void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD) {
    PickerDriver* driver = current_;
    if (!driver || driver->busy_) return;
    driver->busy_ = true;
    driver->Tick();
    driver->busy_ = false;
  }

  void Tick() {
    if (!frame_) {
      EnumThreadWindows(GetCurrentThreadId(), FindFrame, reinterpret_cast<LPARAM>(&frame_));
      if (!frame_) return;
    }
    if (next_ < steps_.size()) {
      steps_[next_++]();
    } else if (!stopped_) {
      ADD_FAILURE() << "the picker is still open after the last step";
      stopped_ = true;
      PostMessageA(frame_, WM_COMMAND, IDCANCEL, 0);
    }
  }

  static BOOL CALLBACK FindFrame(HWND window, LPARAM found) {
    char className[16];
    GetClassNameA(window, className, sizeof className);
    if (std::string(className) != "#32770" || TextOf(window) != "Select Folder" ||
        !GetDlgItem(window, kPathEditId)) {
      return TRUE;
    }
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }

  static inline PickerDriver* current_ = nullptr;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  HWND frame_ = nullptr;
  bool busy_ = false;
  bool stopped_ = false;
};

ShownMessageBox Refusal(const std::string& text) {
  return {framework::ProgramTitle(), text, BoxIcon::Warning, {IDOK}};
}

ShownMessageBox CreateQuestion(const std::string& path) {
  return {framework::ProgramTitle(),
          path + "\nThis folder does not exist.\n\nDo you want to create it?",
          BoxIcon::Question,
          {IDYES, IDNO}};
}

class DirDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { g_strSelectedFolder = "unchanged"; }

  PickerTree tree_;
  MessageBoxWatcher boxes_;
  PickerDriver driver_;
};

TEST_F(DirDialogTest, StartsInTheGivenFolderWithItsPathInTheEdit) {
  CDirDialog picker(tree_.root().c_str(), nullptr, nullptr);
  EXPECT_EQ(driver_.Run(picker, {[&] {
                          EXPECT_EQ(driver_.ListFolder(), tree_.root());
                          EXPECT_EQ(driver_.EditText(), tree_.root());
                          EXPECT_EQ(GetFocus(), driver_.edit());
                          EXPECT_EQ(TextOf(GetDlgItem(driver_.frame(), stc3)), "Folder:");
                          EXPECT_EQ(TextOf(driver_.open()), "Open");
                          EXPECT_FALSE(IsWindowVisible(GetDlgItem(driver_.frame(), IDOK)));
                          driver_.ClickCancel();
                        }}),
            IDCANCEL);
  EXPECT_EQ(picker.m_strCurrentFolder, tree_.root());
  EXPECT_EQ(g_strSelectedFolder, "unchanged");
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// The descriptions that the list's type box offers, for the default filter and a caller's.
TEST_F(DirDialogTest, OffersTheFiltersDescriptions) {
  const struct {
    const char* filter;
    std::vector<std::string> offered;
  } cases[] = {
      {nullptr, {"Show Folders Only", "All Files (*.*)"}},
      {"Recordings (*.r01)|*.r01|Notes|*.txt;*.md||", {"Recordings (*.r01)", "Notes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter ? c.filter : "default");
    CDirDialog picker(tree_.root().c_str(), c.filter, nullptr);
    EXPECT_EQ(driver_.Run(picker, {[&] {
                            const HWND types = GetDlgItem(driver_.frame(), cmb1);
                            std::vector<std::string> offered;
                            for (int i = 0; i < SendMessageA(types, CB_GETCOUNT, 0, 0); ++i) {
                              std::string text(SendMessageA(types, CB_GETLBTEXTLEN, i, 0), '\0');
                              SendMessageA(types, CB_GETLBTEXT, i,
                                           reinterpret_cast<LPARAM>(text.data()));
                              offered.push_back(text);
                            }
                            EXPECT_EQ(offered, c.offered);
                            driver_.ClickCancel();
                          }}),
              IDCANCEL);
  }
}

// Open refuses the text with one box and keeps the picker open with the focus in the edit.
TEST_F(DirDialogTest, OpenRefusesWhatIsNoFolder) {
  const std::string file = tree_.root() + "Data\\notes.txt";
  const struct {
    std::string typed;
    std::string message;
  } cases[] = {
      {"\\\\", "\\\\\nThis is not a valid folder."},
      {"Q:\\", "Q:\\\nThe drive is invalid."},
      {"Q:\\Data\\", "Q:\\Data\nThe drive is invalid."},
      {file, file + "\nThis is a file not a directory."},
      {"\\\\server\\share", "\\\\server\\share\nThis is not a valid folder."},
      // No folder's path holds a wildcard, nor a colon but the drive's.
      {"*.txt", "*.txt\nThis is not a valid folder."},
      {tree_.root() + "Data\\a:b", tree_.root() + "Data\\a:b\nThis is not a valid folder."},
      {tree_.root() + "<Data>\\", tree_.root() + "<Data>\\\nThis is not a valid folder."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    boxes_.Clear();
    CDirDialog picker(tree_.root().c_str(), nullptr, nullptr);
    EXPECT_EQ(driver_.Run(picker, {[&] {
                                     driver_.Select(0, -1);
                                     driver_.Type("\b" + c.typed);
                                   },
                                   [&] {
                                     EXPECT_EQ(driver_.EditText(), c.typed);
                                     driver_.ClickOpen();
                                   },
                                   [&] {
                                     EXPECT_EQ(GetFocus(), driver_.edit());
                                     EXPECT_EQ(driver_.EditText(), c.typed);
                                     driver_.ClickCancel();
                                   }}),
              IDCANCEL);
    EXPECT_EQ(boxes_.Boxes(), std::vector{Refusal(c.message)});
    EXPECT_EQ(g_strSelectedFolder, "unchanged");
  }
}

// Typed with a trailing backslash, one level or two below an existing folder.
TEST_F(DirDialogTest, OpenAsksAboutAMissingFolderAndYesClosesWithItUncreated) {
  for (const std::string name : {"Missing", "Missing\\Deeper"}) {
    SCOPED_TRACE(name);
    const std::string missing = tree_.root() + name;
    boxes_.Clear();
    boxes_.QueueAnswer(IDYES);
    CDirDialog picker(tree_.root().c_str(), nullptr, nullptr);
    EXPECT_EQ(driver_.Run(picker, {[&] { driver_.Type(name + "\\"); },
                                   [&] {
                                     EXPECT_EQ(driver_.EditText(), missing + "\\");
                                     driver_.ClickOpen();
                                   }}),
              IDOK);
    EXPECT_EQ(boxes_.Boxes(), std::vector{CreateQuestion(missing)});
    EXPECT_EQ(g_strSelectedFolder, missing);
    EXPECT_FALSE(Exists(tree_.root() + "Missing"));
  }
}

TEST_F(DirDialogTest, OpenAsksAboutAMissingFolderAndNoKeepsThePickerOpen) {
  const std::string missing = tree_.root() + "Missing";
  boxes_.QueueAnswer(IDNO);
  CDirDialog picker(tree_.root().c_str(), nullptr, nullptr);
  EXPECT_EQ(driver_.Run(picker, {[&] { driver_.Type("Missing"); }, [&] { driver_.ClickOpen(); },
                                 [&] {
                                   EXPECT_EQ(GetFocus(), driver_.edit());
                                   EXPECT_EQ(driver_.EditText(), missing);
                                   driver_.ClickCancel();
                                 }}),
            IDCANCEL);
  EXPECT_EQ(boxes_.Boxes(), std::vector{CreateQuestion(missing)});
  EXPECT_EQ(g_strSelectedFolder, "unchanged");
  EXPECT_FALSE(Exists(missing));
}

TEST_F(DirDialogTest, OpenWithAnEmptyEditClosesWithAnEmptyFolder) {
  CDirDialog picker(tree_.root().c_str(), nullptr, nullptr);
  EXPECT_EQ(driver_.Run(picker, {[&] {
                                   driver_.Select(0, -1);
                                   driver_.Type("\b");
                                 },
                                 [&] {
                                   EXPECT_EQ(driver_.EditText(), "");
                                   driver_.ClickOpen();
                                 }}),
            IDOK);
  EXPECT_EQ(g_strSelectedFolder, "");
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// The letters typed after the tree's folder, the edit's text then, and the part of it selected.
TEST_F(DirDialogTest, CompletionOfTheOnlyMatchingFolderFollowsTheTypedCase) {
  const struct {
    std::string typed;
    std::string completed;
    std::string selected;
  } cases[] = {
      {"Prog", "Program Files", "ram Files"},  // Program notes.txt is a file, not counted
      {"PROG", "PROGRAM FILES", "RAM FILES"},
      {"w", "windows", "indows"},
      {"W", "Windows", "indows"},
      {"WI", "WINDOWS", "NDOWS"},
      {"Da", "Data", "ta"},
      {"D", "D", ""},  // Data and Documents
      {"x", "x", ""},
  };
  const std::string& root = tree_.root();
  std::vector<PickerDriver::Step> steps;
  for (const auto& c : cases) {
    steps.push_back([&] { driver_.Type(c.typed); });
    steps.push_back([&] {
      SCOPED_TRACE(c.typed);
      EXPECT_EQ(driver_.EditText(), root + c.completed);
      const auto [start, end] = driver_.Selection();
      EXPECT_EQ(driver_.EditText().substr(start, end - start), c.selected);
      EXPECT_EQ(end, root.size() + c.completed.size());
      EXPECT_EQ(GetFocus(), driver_.edit());
      // Back to the tree's folder for the next case, as a user would: select and erase.
      driver_.Select(static_cast<DWORD>(root.size()), -1);
      driver_.Type("\b");
    });
  }
  steps.push_back([&] { driver_.ClickCancel(); });
  CDirDialog picker(root.c_str(), nullptr, nullptr);
  EXPECT_EQ(driver_.Run(picker, steps), IDCANCEL);
}

TEST_F(DirDialogTest, NoCompletionAfterBackspaceOrInTheMiddleOfTheText) {
  const std::string& root = tree_.root();
  const auto at = [&](std::size_t offset) { return static_cast<DWORD>(root.size() + offset); };
  CDirDialog picker(root.c_str(), nullptr, nullptr);
  EXPECT_EQ(driver_.Run(picker, {[&] { driver_.Type("Prog"); },
                                 [&] {
                                   EXPECT_EQ(driver_.EditText(), root + "Program Files");
                                   driver_.Type("\b");
                                 },
                                 [&] {
                                   // Backspace took the completed letters away, and no more.
                                   EXPECT_EQ(driver_.EditText(), root + "Prog");
                                   driver_.Select(at(2), at(3));
                                   driver_.Type("\b");
                                   driver_.Select(at(2), at(2));
                                   driver_.Type("o");
                                 },
                                 [&] {
                                   // "Prog" again, typed in the middle this time: not completed.
                                   EXPECT_EQ(driver_.EditText(), root + "Prog");
                                   EXPECT_EQ(driver_.Selection(), std::make_pair(at(3), at(3)));
                                   driver_.ClickCancel();
                                 }}),
            IDCANCEL);
}

TEST_F(DirDialogTest, ABackslashAfterAnExistingFolderMovesTheList) {
  const std::string& root = tree_.root();
  CDirDialog picker(root.c_str(), nullptr, nullptr);
  EXPECT_EQ(driver_.Run(picker, {[&] { driver_.Type("Data\\"); },
                                 [&] {
                                   EXPECT_EQ(driver_.ListFolder(), root + "Data\\");
                                   EXPECT_EQ(driver_.EditText(), root + "Data\\");
                                   const auto [start, end] = driver_.Selection();
                                   EXPECT_EQ(start, root.size() + 5);
                                   EXPECT_EQ(end, root.size() + 5);
                                   EXPECT_EQ(GetFocus(), driver_.edit());
                                   // A backslash after a name that is no folder moves nothing.
                                   driver_.Type("notes.txt\\");
                                 },
                                 [&] {
                                   EXPECT_EQ(driver_.ListFolder(), root + "Data\\");
                                   EXPECT_EQ(driver_.EditText(), root + "Data\\notes.txt\\");
                                   driver_.ClickOpen();
                                 },
                                 [&] { driver_.ClickCancel(); }}),
            IDCANCEL);
  EXPECT_EQ(boxes_.Boxes(),
            std::vector{Refusal(root + "Data\\notes.txt\nThis is a file not a directory.")});
}

TEST_F(DirDialogTest, DeleteThatLeavesAnExistingFolderMovesTheList) {
  const std::string& root = tree_.root();
  CDirDialog picker(root.c_str(), nullptr, nullptr);
  EXPECT_EQ(driver_.Run(picker, {[&] { driver_.Type("Datax\\"); },
                                 [&] {
                                   EXPECT_EQ(driver_.ListFolder(), root);
                                   const auto x = static_cast<DWORD>(root.size() + 4);
                                   driver_.Select(x, x);
                                   driver_.Press(VK_DELETE);
                                 },
                                 [&] {
                                   EXPECT_EQ(driver_.ListFolder(), root + "Data\\");
                                   EXPECT_EQ(driver_.EditText(), root + "Data\\");
                                   EXPECT_EQ(GetFocus(), driver_.edit());
                                   driver_.ClickOpen();
                                 }}),
            IDOK);
  EXPECT_EQ(g_strSelectedFolder, root + "Data");
}

TEST_F(DirDialogTest, EnterMovesTheListAndLeavesThePickerOpen) {
  const std::string& root = tree_.root();
  CDirDialog picker(root.c_str(), nullptr, nullptr);
  EXPECT_EQ(driver_.Run(picker, {[&] { driver_.Type("Documents"); },
                                 [&] {
                                   EXPECT_EQ(driver_.EditText(), root + "Documents");
                                   driver_.Press(VK_RETURN);
                                 },
                                 [&] {
                                   EXPECT_EQ(driver_.ListFolder(), root + "Documents\\");
                                   EXPECT_EQ(driver_.EditText(), root + "Documents\\");
                                   EXPECT_EQ(GetFocus(), driver_.edit());
                                   EXPECT_TRUE(IsWindowVisible(driver_.frame()));
                                   driver_.ClickCancel();
                                 }}),
            IDCANCEL);
  EXPECT_EQ(g_strSelectedFolder, "unchanged");
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// Enter on a path no folder can have neither moves the list (a wildcard would become its filter)
// nor offers to create it.
TEST_F(DirDialogTest, EnterRefusesAPathNoFolderCanHave) {
  const std::string& root = tree_.root();
  CDirDialog picker(root.c_str(), nullptr, nullptr);
  EXPECT_EQ(driver_.Run(picker, {[&] { driver_.Type("Doc*"); },
                                 [&] {
                                   EXPECT_EQ(driver_.EditText(), root + "Doc*");
                                   driver_.Press(VK_RETURN);
                                 },
                                 [&] {
                                   EXPECT_EQ(driver_.ListFolder(), root);
                                   EXPECT_EQ(driver_.EditText(), root + "Doc*");
                                   EXPECT_EQ(GetFocus(), driver_.edit());
                                   driver_.ClickCancel();
                                 }}),
            IDCANCEL);
  EXPECT_EQ(boxes_.Boxes(), std::vector{Refusal(root + "Doc*\nThis is not a valid folder.")});
  EXPECT_EQ(g_strSelectedFolder, "unchanged");
}

TEST_F(DirDialogTest, EscapeStaysInTheEditAndTabMovesTheFocusToOpen) {
  const std::string& root = tree_.root();
  CDirDialog picker(root.c_str(), nullptr, nullptr);
  EXPECT_EQ(driver_.Run(picker, {[&] { driver_.Press(VK_ESCAPE); },
                                 [&] {
                                   EXPECT_EQ(GetFocus(), driver_.edit());
                                   EXPECT_EQ(driver_.EditText(), root);
                                   driver_.Press(VK_TAB);
                                 },
                                 [&] {
                                   EXPECT_EQ(GetFocus(), driver_.open());
                                   EXPECT_EQ(driver_.EditText(), root);
                                   driver_.ClickOpen();
                                 }}),
            IDOK);
  EXPECT_EQ(g_strSelectedFolder, root.substr(0, root.size() - 1));
}

TEST_F(DirDialogTest, AFolderOpenedInTheListAppearsInTheEdit) {
  const std::string& root = tree_.root();
  CDirDialog picker(root.c_str(), nullptr, nullptr);
  EXPECT_EQ(
      driver_.Run(picker,
                  {[&] {
                     // A double click on WINDOWS in the list.
                     const HWND list = FindWindowExA(GetDlgItem(driver_.frame(), lst2), nullptr,
                                                     "SysListView32", nullptr);
                     ASSERT_TRUE(list);
                     LVFINDINFOA find = {};
                     find.flags = LVFI_STRING;
                     find.psz = "WINDOWS";
                     const auto item =
                         SendMessageA(list, LVM_FINDITEMA, -1, reinterpret_cast<LPARAM>(&find));
                     ASSERT_GE(item, 0);
                     // Its first click selects it.
                     LVITEMA state = {};
                     state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
                     SendMessageA(list, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&state));
                     RECT bounds = {LVIR_LABEL, 0, 0, 0};
                     SendMessageA(list, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&bounds));
                     PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON,
                                  MAKELPARAM((bounds.left + bounds.right) / 2,
                                             (bounds.top + bounds.bottom) / 2));
                   },
                   [&] {
                     EXPECT_EQ(driver_.ListFolder(), root + "WINDOWS\\");
                     EXPECT_EQ(driver_.EditText(), root + "WINDOWS\\");
                     EXPECT_EQ(GetFocus(), driver_.edit());
                     driver_.ClickCancel();
                   }}),
      IDCANCEL);
  EXPECT_EQ(picker.m_strCurrentFolder, root + "WINDOWS\\");
}

TEST_F(DirDialogTest, TheDemonstrationProgramPrintsTheFolderChosenOrNothingOnCancel) {
  const std::string& root = tree_.root();
  const struct {
    bool open;
    int status;
    std::string printed;
  } cases[] = {
      {true, 0, root.substr(0, root.size() - 1) + "\n"},
      {false, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.open ? "Open" : "Cancel");
    std::ostringstream out, err;
    EXPECT_EQ(driver_.Run([&] { return PickFolder({root}, out, err); }, {[&] {
                            EXPECT_EQ(driver_.ListFolder(), root);
                            c.open ? driver_.ClickOpen() : driver_.ClickCancel();
                          }}),
              c.status);
    EXPECT_EQ(out.str(), c.printed);
    EXPECT_EQ(err.str(), "");
  }
  std::ostringstream out, err;
  EXPECT_EQ(PickFolder({"C:\\", "D:\\"}, out, err), 2);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "usage: sismova-pick-folder [START_FOLDER]\n");
}

TEST(PickFolderTest, VersionIsPrintedWithoutShowingThePicker) {
  std::ostringstream out, err;
  // No driver answers a picker here: one shown would leave the test waiting.
  EXPECT_EQ(PickFolder({"--version"}, out, err), 0);
  EXPECT_EQ(out.str(), "sismova-pick-folder " SISMOVA_VERSION "\n");
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace sismova::dirdialog
