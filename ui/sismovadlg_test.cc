/*
 * Drives the real main window through its controls and checks labels, buttons, message boxes,
 * output files and registry values. A test usually opens a Window, fills the fields, places a
 * MessageBoxWatcher or FolderBrowserAnswer, clicks, and runs the message loop until the batch is
 * over. The watchers have to exist before the click, because boxes and the folder browser open
 * inside it. The window tests share the real folders key in the registry, so they cannot run side
 * by side; the fixture empties it around each test. Two further tests read the program's resources
 * directly, without a window.
 */
#include "ui/sismovadlg.h"

#include <commctrl.h>
#include <sddl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch/start_fields.h"
#include "framework/application.h"
#include "framework/message_box.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/support/message_box_watcher.h"
#include "tests/windows/support/message_loop.h"
#include "tools/recorder_synth.h"
#include "ui/resource.h"

namespace sismova {
namespace {

using testing::BoxIcon;
using testing::FilesBelow;
using testing::MessageBoxWatcher;
using testing::PumpUntil;
using testing::PumpWaiting;
using testing::ReadFileText;
using testing::ShownMessageBox;
using testing::TempDir;

const char* const kNetworkCharacters = kNetworkCharactersText;
const char* const kChannelCharacters = kChannelCharactersText;
const char* const kStationCharacters = kStationCharactersText;

std::string WindowText(HWND window) {
  // One character more than the reported length, for the terminator GetWindowTextA writes; the
  // resize then cuts the text to the characters copied.
  std::string text(GetWindowTextLengthA(window) + 1, '\0');
  text.resize(GetWindowTextA(window, text.data(), static_cast<int>(text.size())));
  return text;
}

// The window under test, modeless on the test's thread; the test runs its message loop.
class Window {
 public:
  // The messages that creation left in the queue are handled here, so a test begins with a settled
  // window. When creation fails the handle stays null.
  Window() {
    hwnd_ = dlg_.Create();
    if (hwnd_) PumpWaiting(hwnd_);
  }
  // The handle is kept after the window closes, so a test can ask IsWindow about it.
  HWND hwnd() const { return hwnd_; }
  CSismovaDlg& dlg() { return dlg_; }
  HWND Item(int nId) const { return GetDlgItem(hwnd_, nId); }
  std::string Text(int nId) const { return WindowText(Item(nId)); }
  void SetText(int nId, const std::string& text) { SetDlgItemTextA(hwnd_, nId, text.c_str()); }
  bool Enabled(int nId) const { return IsWindowEnabled(Item(nId)); }
  bool Checked(int nId) const { return IsDlgButtonChecked(hwnd_, nId) == BST_CHECKED; }
  // BM_CLICK is sent, not posted: the window's handler has finished when this returns, with any
  // message box or folder browser it opened. What the handler posts, such as the first conversion
  // step, still waits for the message loop.
  void Click(int nId) { SendMessageA(Item(nId), BM_CLICK, 0, 0); }
  int ProgressPosition() const {
    return static_cast<int>(SendMessageA(Item(IDC_PROGRESS), PBM_GETPOS, 0, 0));
  }
  std::pair<int, int> ProgressRange() const {
    PBRANGE range = {};
    SendMessageA(Item(IDC_PROGRESS), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    return {range.iLow, range.iHigh};
  }
  // The four fields Start reads, as a user types them.
  void Fill(const std::string& source, const std::string& destination,
            const std::string& network = "XY", const std::string& channel = "HH") {
    // Setting this text raises the edit's change notification, which clears the labels and the bar
    // left by an earlier batch.
    SetText(IDC_SOURCE_FOLDER, source);
    SetText(IDC_DESTINATION_FOLDER, destination);
    SetText(IDC_NETWORK_CODE, network);
    SetText(IDC_CHANNEL_ID, channel);
  }
  // Clicks Start and runs the message loop until the batch is over: Start is enabled again.
  bool RunBatch() {
    Click(IDC_START);
    // The handler has already run when Click returns, so a batch that began has its first step in
    // the queue, and pumping carries it on through the step timer. Both buttons are looked at
    // because the idle state is the pair: Start enabled and Stop disabled.
    return PumpUntil(hwnd_, [this] { return Enabled(IDC_START) && !Enabled(IDC_STOP); });
  }

 private:
  CSismovaDlg dlg_;
  HWND hwnd_;
};

// A small recorder file of `station`, starting at `time` (HHMMSS) on `date` (DDMMYY).
void WriteRecorder(const std::string& path, const std::string& station, const std::string& time,
                   const std::string& date = "290805") {
  synth::RecorderHeader header;
  header.station = station;
  header.time = time;
  header.date = date;
  // Seeds 1, 2 and 3 give the three components different samples. With 3000 samples each, the file
  // has 128 + 9 * 3000 = 27128 bytes.
  const auto bytes =
      synth::BuildRecorderFile(header, synth::TypicalNoise(3000, 1), synth::TypicalNoise(3000, 2),
                               synth::TypicalNoise(3000, 3));
  // A failed ASSERT leaves this helper, not the test that called it; the test goes on with the
  // failure recorded.
  ASSERT_TRUE(synth::WriteFileBytes(path, bytes)) << path;
}

void WriteBrokenFile(const std::string& path) {
  // These 11 bytes keep the marker that BuildRecorderFile puts at the start, but end long before
  // its 128-byte header does.
  ASSERT_TRUE(synth::WriteFileBytes(path, {'H', 'E', 'A', 'D', 'E', 'R', '1', ' ', 'c', 'u', 't'}));
}

// Runs the command line converter, one file after the other, and returns its exit code.
DWORD RunCommandLine(const std::string& source, const std::string& destination) {
  std::string exe = SISMOVA_CONVERT_EXE;
  // Built on Linux, the path is a Unix one: Wine shows the Unix root as drive Z:.
  if (exe.front() == '/') exe = "Z:" + exe;
  // With the drive added, "/b/convert.exe" has become "Z:/b/convert.exe" and ends up as
  // "Z:\b\convert.exe".
  for (char& c : exe) {
    if (c == '/') c = '\\';
  }
  // The program and both folders are quoted, so a space in a path does not split it. The network
  // and channel codes are those Window::Fill types by default, without which the output names
  // would differ from the window's.
  std::string commandLine = "\"" + exe + "\" --jobs 1 --network XY --channel HH \"" + source +
                            "\" \"" + destination + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start " << exe << ": error " << GetLastError();
    // 255 also stands for a converter that could not be started, so a test expecting another code
    // fails.
    return 255;
  }
  // The wait has no time limit: the output files are compared after this, so the converter must
  // have finished.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD dwExitCode = 255;
  GetExitCodeProcess(process.hProcess, &dwExitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return dwExitCode;
}

// What the registry holds under the folders key for `szValueName`.
struct StoredValue {
  // The default is what ReadStoredValue returns for a missing key or value, which lets a test
  // compare with StoredValue{} to say that nothing is stored.
  DWORD dwType = REG_NONE;
  std::string bytes;  // terminator included
  bool operator==(const StoredValue&) const = default;
};

StoredValue ReadStoredValue(const char* szValueName, HKEY hRoot = HKEY_LOCAL_MACHINE) {
  StoredValue value;
  HKEY hKey;
  if (RegOpenKeyExA(hRoot, kFoldersKeyPath, 0, KEY_READ | KEY_WOW64_64KEY, &hKey) !=
      ERROR_SUCCESS) {
    return value;
  }
  // Larger than the window's own limit of 100 bytes, so that a value the window stores but does
  // not read back can still be checked whole.
  char bData[1024];
  DWORD dwSize = sizeof bData;
  if (RegQueryValueExA(hKey, szValueName, nullptr, &value.dwType, reinterpret_cast<BYTE*>(bData),
                       &dwSize) == ERROR_SUCCESS) {
    // The size from the registry counts the terminator, and it is kept, so a value stored without
    // one would not compare equal to Sz.
    value.bytes.assign(bData, dwSize);
  }
  RegCloseKey(hKey);
  return value;
}

// The terminator is appended as a character of its own: Sz("ab") holds 3 bytes, and Sz("") holds
// 1.
StoredValue Sz(const std::string& text) {
  return {REG_SZ, text + '\0'};
}

// Deletes the folders key, the machine's and the user's, and, when nothing else is in them, the
// keys above it that storing made.
void DeleteFoldersKey() {
  // The deepest key goes first, because RegDeleteKeyExA refuses a key that still has subkeys.
  // Results are ignored: a missing key is the usual case, and a parent that something else uses
  // stays.
  for (HKEY hRoot : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    for (const char* szKey :
         {kFoldersKeyPath, "Software\\Kelvora\\Traxwell", "Software\\Kelvora"}) {
      RegDeleteKeyExA(hRoot, szKey, KEY_WOW64_64KEY, 0);
    }
  }
}

// Stores a value under the folders key of `hRoot` as the window would, behind its back.
void StoreValue(HKEY hRoot, const char* szValueName, const std::string& text) {
  HKEY hKey;
  ASSERT_EQ(RegCreateKeyExA(hRoot, kFoldersKeyPath, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY,
                            nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  // The length counts the terminator, as the window's own store does.
  EXPECT_EQ(
      RegSetValueExA(hKey, szValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>(text.size() + 1)),
      ERROR_SUCCESS);
  RegCloseKey(hKey);
}

// Every test starts and ends with nothing stored: the values live in the machine's registry.
class WindowTest : public ::testing::Test {
 protected:
  // Clearing before the test matters as much as after it: a run that was broken off leaves its
  // values behind, and the window reads the folders as soon as it opens.
  void SetUp() override { DeleteFoldersKey(); }
  void TearDown() override { DeleteFoldersKey(); }
};

// Answers the shell's folder browser when it opens on this thread: optionally selects a folder,
// then presses `nButton`. With `shownName`, the button is pressed only once the browser's tree
// shows that folder selected, or after ten seconds when it never does. Wine's browser now and then
// fails to take a selection it is asked for (BFFM_SETSELECTION returns FALSE, the tree stays at
// its root); the last selection asked for, by the window or by this answer, is then asked for
// again. What the window never asked for is never selected for it.
class FolderBrowserAnswer {
 public:
  // Both hooks are limited to this thread. The first sees the browser being activated; the second
  // sees messages sent to it, which tells which folder was asked for. Create the object before
  // clicking Browse, since the click returns only after the browser has closed.
  explicit FolderBrowserAnswer(int nButton, std::string select = {}, std::string shownName = {})
      : hook_(SetWindowsHookExA(WH_CBT, HookProc, nullptr, GetCurrentThreadId())),
        sentHook_(SetWindowsHookExA(WH_CALLWNDPROC, SentProc, nullptr, GetCurrentThreadId())),
        nButton_(nButton),
        select_(std::move(select)),
        shownName_(std::move(shownName)) {
    // Hook and timer procedures get no pointer to an object, so they reach it through this static
    // member. For that reason one answer at a time can be alive.
    current_ = this;
  }
  ~FolderBrowserAnswer() {
    UnhookWindowsHookEx(sentHook_);
    UnhookWindowsHookEx(hook_);
    current_ = nullptr;
  }
  // Counts activations of the browser, not just the first. A test that expects 1 therefore also
  // fails when the browser was activated again.
  int Opened() const { return nOpened_; }
  // The name the tree showed selected when the button was pressed.
  const std::string& Selected() const { return selected_; }

 private:
  static constexpr UINT_PTR kPollTimer = 0x5157;
  // 500 polls of 20 ms make the ten seconds allowed, and 25 polls make half a second between two
  // requests for the same selection.
  static constexpr int kPollMs = 20, kPollsAtMost = 500, kPollsBeforeAskingAgain = 25;

  // A window counts as the browser when it has a tree view as a direct child. This keeps message
  // boxes and the window under test out of the hooks' way.
  static bool IsBrowser(HWND window) {
    return FindWindowExA(window, nullptr, WC_TREEVIEWA, nullptr) != nullptr;
  }
  static LRESULT CALLBACK HookProc(int nCode, WPARAM wParam, LPARAM lParam) {
    const auto window = reinterpret_cast<HWND>(wParam);
    if (nCode == HCBT_ACTIVATE && current_ && IsBrowser(window)) current_->Answer(window);
    // The next hook's result is passed on, because a nonzero result from a CBT hook would stop the
    // activation.
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
  }
  // Notes each selection by path asked of the browser.
  static LRESULT CALLBACK SentProc(int nCode, WPARAM wParam, LPARAM lParam) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // A nonzero wParam says that lParam is a path text and not an item list, so it can be read as
    // a string.
    if (nCode == HC_ACTION && current_ && sent->message == BFFM_SETSELECTIONA && sent->wParam &&
        sent->lParam && IsBrowser(sent->hwnd)) {
      // The text is copied at once: the pointer belongs to the sender and need not outlive the
      // message.
      current_->askedFor_ = reinterpret_cast<const char*>(sent->lParam);
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
  }
  static void CALLBACK PollProc(HWND browser, UINT, UINT_PTR, DWORD) {
    if (current_) current_->Poll(browser);
  }
  // Returns the label of the selected tree item, which is a folder's name and not its path, or an
  // empty text when nothing is selected or the label cannot be read.
  static std::string SelectedName(HWND browser) {
    const HWND tree = FindWindowExA(browser, nullptr, WC_TREEVIEWA, nullptr);
    char szText[MAX_PATH] = {};
    TVITEMA item{};
    item.mask = TVIF_TEXT;
    item.hItem = TreeView_GetSelection(tree);
    item.pszText = szText;
    item.cchTextMax = sizeof szText;
    if (!item.hItem || !SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) {
      return {};
    }
    return szText;
  }
  void Answer(HWND browser) {
    if (nOpened_++ > 0) return;  // activated again
    // Without a folder to select, the browser keeps the selection that the window's BrowseCallback
    // asks for.
    if (!select_.empty()) {
      SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(select_.c_str()));
    }
    // The button is not pressed here, since the browser is still being activated. The timer's
    // messages arrive through the browser's own message loop, once it runs.
    SetTimer(browser, kPollTimer, kPollMs, PollProc);
  }
  void Poll(HWND browser) {
    selected_ = SelectedName(browser);
    // Without a name to wait for, the first tick presses the button. Otherwise each mismatch adds
    // one to nPolls_, and at the 500th the button is pressed anyway, so that the browser closes
    // and the test can report the name it found.
    if (!shownName_.empty() && selected_ != shownName_ && ++nPolls_ < kPollsAtMost) {
      if (nPolls_ % kPollsBeforeAskingAgain == 0 && !askedFor_.empty()) {
        // SentProc sees this message too and assigns askedFor_ from the pointer it carries. The
        // copy keeps that pointer out of the string being assigned.
        const std::string path = askedFor_;
        SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(path.c_str()));
      }
      return;
    }
    // The timer stops before the button is pressed, so that a later tick cannot press it a second
    // time.
    KillTimer(browser, kPollTimer);
    PostMessageA(browser, WM_COMMAND, MAKEWPARAM(nButton_, BN_CLICKED), 0);
  }

  static inline FolderBrowserAnswer* current_ = nullptr;
  HHOOK hook_, sentHook_;
  int nButton_;
  std::string select_, shownName_, selected_, askedFor_;
  int nOpened_ = 0, nPolls_ = 0;
};

// The dialog template as the resource compiler wrote it.
struct TemplateItem {
  // Controls without an id of their own hold -1: the template's 32-bit id with all bits set, read
  // as a signed number.
  int nId;
  std::string windowClass;  // in lower case (class names are); a predefined class by its name
  std::string text;         // "#132" for a resource ordinal
  short x, y, cx, cy;
  DWORD dwStyle;
  bool operator==(const TemplateItem&) const = default;
};

// GoogleTest finds this function by the argument's type and uses it to show items that differ.
// Without it a failed comparison would print raw bytes. The stream is set back to decimal after
// the style.
void PrintTo(const TemplateItem& item, std::ostream* out) {
  *out << item.nId << " " << item.windowClass << " \"" << item.text << "\" " << item.x << ","
       << item.y << " " << item.cx << "x" << item.cy << " style 0x" << std::hex << item.dwStyle
       << std::dec;
}

struct DialogTemplate {
  DWORD dwStyle = 0, dwExStyle = 0;
  short cx = 0, cy = 0;
  std::string caption, font;
  WORD wPointSize = 0;
  std::vector<TemplateItem> items;
};

// Reads an extended dialog template resource.
DialogTemplate ReadDialogTemplate(int nId) {
  const HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(nId), MAKEINTRESOURCEA(5));
  const auto* p = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, resource)));
  // Item alignment is counted from the start of the template, so the start is kept while p moves
  // on.
  const BYTE* start = p;
  auto word = [&p] {
    WORD value;
    std::memcpy(&value, p, 2);
    p += 2;
    return value;
  };
  auto dword = [&] {
    // The low half is read in a statement of its own, because the operands of | may be evaluated
    // in either order and each call to word() moves p.
    const DWORD low = word();
    return low | static_cast<DWORD>(word()) << 16;
  };
  // Reads up to and including a zero word. Each 16-bit character is cut to its low byte, which is
  // enough for the ASCII texts expected here.
  auto text = [&] {
    std::string value;
    while (WORD c = word()) value += static_cast<char>(c);
    return value;
  };
  // Looks at the next word without taking it: 0xFFFF announces an ordinal, so the words 0xFFFF,
  // 132 read as "#132". Anything else is the start of a text, and a single zero word reads as an
  // empty one.
  auto textOrOrdinal = [&] {
    WORD first;
    std::memcpy(&first, p, 2);
    if (first == 0xFFFF) {
      p += 2;
      return "#" + std::to_string(word());
    }
    return text();
  };
  DialogTemplate dialog;
  // EXPECT is used all through, since ASSERT does not compile in a function that returns a value.
  // The calls must keep the order of the fields, because each one moves p, including those whose
  // result is dropped.
  EXPECT_EQ(word(), 1);       // version
  EXPECT_EQ(word(), 0xFFFF);  // extended template
  dword();                    // help id
  dialog.dwExStyle = dword();
  dialog.dwStyle = dword();
  const WORD nItems = word();
  word(), word();
  dialog.cx = static_cast<short>(word());
  dialog.cy = static_cast<short>(word());
  EXPECT_EQ(textOrOrdinal(), "");  // menu
  EXPECT_EQ(textOrOrdinal(), "");  // class
  dialog.caption = text();
  dialog.wPointSize = word();
  word(), word();  // weight, italic and character set
  dialog.font = text();
  const char* predefined[] = {"button", "edit", "static", "listbox", "scrollbar", "combobox"};
  for (WORD i = 0; i < nItems; ++i) {
    // Moves to the next multiple of 4 from the start: offset 30 becomes 33 & ~3 = 32, while 32
    // stays 32. Without this step the item after a text of odd length would be read from the
    // padding.
    p = start + ((p - start + 3) & ~3);
    TemplateItem item;
    dword();  // help id
    EXPECT_EQ(dword(), 0u) << "extended style of item " << i;
    item.dwStyle = dword();
    item.x = static_cast<short>(word());
    item.y = static_cast<short>(word());
    item.cx = static_cast<short>(word());
    item.cy = static_cast<short>(word());
    item.nId = static_cast<int>(dword());
    item.windowClass = textOrOrdinal();
    if (item.windowClass[0] == '#') {
      // Ordinals of predefined classes start at 0x80, which is 128: "#128" becomes index 0,
      // "button", and "#130" becomes index 2, "static".
      item.windowClass = predefined[std::stoi(item.windowClass.substr(1)) - 0x80];
    }
    for (char& ch : item.windowClass) ch = static_cast<char>(std::tolower(ch));
    item.text = textOrOrdinal();
    // The right side is evaluated first, so p has already passed the count itself when the count
    // is added.
    p += word();  // creation data
    dialog.items.push_back(item);
  }
  return dialog;
}

TEST(WindowResources, DialogTemplateIsTheWindowsTable) {
  const DialogTemplate dialog = ReadDialogTemplate(IDD_SISMOVA_DIALOG);
  EXPECT_EQ(dialog.dwStyle,
            static_cast<DWORD>(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION));
  EXPECT_EQ(dialog.dwExStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
  EXPECT_EQ(dialog.cx, 423);
  EXPECT_EQ(dialog.cy, 238);
  EXPECT_EQ(dialog.caption, "Data Converter");
  EXPECT_EQ(dialog.font, "MS Sans Serif");
  EXPECT_EQ(dialog.wPointSize, 8);

  // The styles shared by several controls, each built on kChild. An item's style is compared
  // whole, so an extra or a missing bit fails the test.
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  constexpr DWORD kLabel = kChild | SS_LEFT | WS_GROUP;
  constexpr DWORD kEdit = kChild | WS_TABSTOP | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL;
  constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
  // The list is in template order, which is also the order in which Tab moves through the
  // controls. The comparison is by position, so moving a control in the resource script means
  // moving its row here.
  const std::vector<TemplateItem> expected = {
      {-1, "static",
       "Type or select the source folder of the data. All the included files will be converted.",
       56, 7, 284, 15, kLabel},
      {1000, "edit", "", 56, 25, 284, 15, kEdit},
      {1001, "button", "Browse...", 353, 26, 62, 16, kButton},
      {1002, "button", "Start", 56, 215, 62, 16, kButton},
      {1003, "button", "Stop", 130, 215, 62, 16, kButton},
      {1004, "msctls_progress32", "Progress1", 56, 167, 284, 12, kChild | WS_BORDER},
      {1005, "static", "Static", 56, 150, 165, 9, kLabel},
      {1006, "static", "x0001143.m05..................successfully converted", 56, 187, 360, 9,
       kLabel},
      {-1, "static", "#132", 7, 7, 40, 38, kChild | SS_BITMAP},
      {1007, "edit", "", 56, 64, 284, 15, kEdit},
      {-1, "static", "Type or select the destination folder of MiniSeed data.", 56, 47, 284, 10,
       kLabel},
      {1008, "button", "Exit", 353, 215, 62, 16, kButton},
      {1009, "button", "Browse...", 353, 64, 62, 16, kButton},
      {1010, "button", "Use Station Code", 56, 93, 70, 11, kChild | WS_TABSTOP | BS_AUTOCHECKBOX},
      {1011, "edit", "", 135, 91, 38, 15, kEdit},
      {1012, "edit", "", 302, 92, 38, 15, kEdit},
      {-1, "static", "Network Code:", 234, 94, 58, 9, kLabel},
      {1013, "edit", "", 302, 113, 38, 15, kEdit},
      {-1, "static", "Channel Identifier:", 234, 115, 58, 9, kLabel},
  };
  EXPECT_EQ(dialog.items, expected);
}

TEST(WindowResources, StringIconBitmapAndManifest) {
  EXPECT_EQ(framework::LoadStringResource(IDS_ABOUTBOX), "&About Sismova...");

  // Icon 128: a 32 x 32 and a 16 x 16 image of 16 colours.
  const HRSRC group = FindResourceA(nullptr, MAKEINTRESOURCEA(IDI_SISMOVA), RT_GROUP_ICON);
  ASSERT_NE(group, nullptr);
  const auto* directory = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, group)));
  WORD nImages;
  // The icon directory has a 6-byte head with the image count at offset 4, then entries of 14
  // bytes: the second entry starts at offset 20.
  std::memcpy(&nImages, directory + 4, 2);
  std::vector<std::vector<int>> images;
  for (WORD i = 0; i < nImages; ++i) {
    const BYTE* entry = directory + 6 + 14 * i;  // width, height, colours, -, planes, bits ...
    WORD wBits;
    std::memcpy(&wBits, entry + 6, 2);
    images.push_back({entry[0], entry[1], entry[2], wBits});
  }
  EXPECT_EQ(images, (std::vector<std::vector<int>>{{32, 32, 16, 4}, {16, 16, 16, 4}}));

  // Bitmap 132: 60 x 61 pixels, 256 colours.
  const HRSRC bitmap = FindResourceA(nullptr, MAKEINTRESOURCEA(IDB_SEISMOGRAM), RT_BITMAP);
  ASSERT_NE(bitmap, nullptr);
  BITMAPINFOHEADER header;
  // A bitmap resource has no file header, so the BITMAPINFOHEADER is at its very start.
  std::memcpy(&header, LockResource(LoadResource(nullptr, bitmap)), sizeof header);
  EXPECT_EQ(header.biWidth, 60);
  EXPECT_EQ(header.biHeight, 61);
  EXPECT_EQ(header.biBitCount, 8);
  EXPECT_EQ(header.biClrUsed, 256u);

  const HRSRC manifest = FindResourceA(nullptr, MAKEINTRESOURCEA(1), RT_MANIFEST);
  ASSERT_NE(manifest, nullptr);
  // The length comes from SizeofResource, because the manifest's text has no terminator.
  const std::string text(static_cast<const char*>(LockResource(LoadResource(nullptr, manifest))),
                         SizeofResource(nullptr, manifest));
  for (const char* setting : {"level=\"asInvoker\"", "uiAccess=\"false\"", ">true</dpiAware>"}) {
    EXPECT_NE(text.find(setting), std::string::npos) << setting;
  }
}

TEST_F(WindowTest, FirstRunShowsTheDefaults) {
  MessageBoxWatcher watcher;
  Window window;
  // A null handle ends the test here, before the checks below query controls that would not exist.
  ASSERT_NE(window.hwnd(), nullptr);
  EXPECT_EQ(WindowText(window.hwnd()), "Data Converter");
  // The fixture has emptied the registry, so both edits show the fallback that OnInitDialog uses
  // when ReadFolderSetting finds nothing.
  EXPECT_EQ(window.Text(IDC_SOURCE_FOLDER), "C:\\");
  EXPECT_EQ(window.Text(IDC_DESTINATION_FOLDER), "C:\\");
  EXPECT_EQ(window.Text(IDC_COUNT_LABEL), "");
  EXPECT_EQ(window.Text(IDC_FILE_LABEL), "");
  EXPECT_TRUE(window.Enabled(IDC_START));
  EXPECT_FALSE(window.Enabled(IDC_STOP));
  EXPECT_FALSE(window.Checked(IDC_USE_STATION_CODE));
  EXPECT_FALSE(window.Enabled(IDC_STATION_CODE));
  for (int nId : {IDC_STATION_CODE, IDC_NETWORK_CODE, IDC_CHANNEL_ID}) {
    EXPECT_EQ(window.Text(nId), "") << nId;
  }
  EXPECT_EQ(window.ProgressPosition(), 0);
  EXPECT_EQ(GetFocus(), window.Item(IDC_SOURCE_FOLDER));
  // No window menu, so no "&About Sismova..." item; the command does nothing.
  EXPECT_EQ(GetSystemMenu(window.hwnd(), FALSE), nullptr);
  // With no menu to choose the item from, its command is sent directly.
  SendMessageA(window.hwnd(), WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
  PumpWaiting(window.hwnd());
  EXPECT_TRUE(IsWindow(window.hwnd()));
  // LoadIconA returns a shared handle, the same for each load of one resource, so the handles
  // themselves can be compared.
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(window.hwnd(), WM_QUERYDRAGICON, 0, 0)),
            LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_SISMOVA)));
  EXPECT_EQ(watcher.Boxes(), std::vector<ShownMessageBox>{});
}

TEST_F(WindowTest, StartChecksTheFieldsInOrderEachWithItsBox) {
  struct Case {
    const char *source, *destination, *network, *channel, *text;
    BoxIcon icon;
    // Null and "" are different cases: null leaves the switch off, while "" turns it on over an
    // empty edit and expects the box for an empty code.
    const char* station = nullptr;  // typed with Use Station Code on; off when null
  };
  TempDir folder;
  const std::string missing = folder / "missing";
  // Many rows hold more than one wrong field, and the expected box belongs to the one checked
  // first. With only the source given, the empty destination is reported and the empty network
  // code is not.
  const Case cases[] = {
      {"", "", "", "", "The source path is empty.", BoxIcon::Error},
      {"C:\\", "", "", "", "The destination path is empty.", BoxIcon::Error},
      {"C:", "data", "", "", "The source path is invalid.", BoxIcon::Error},
      {"C:\\", "data", "", "", "The destination path is invalid.", BoxIcon::Error},
      {"C:\\", "C:\\", "", "", "The Network code cannot be emtpy!", BoxIcon::Warning},
      {"C:\\", "C:\\", "X", "", "The Channel Identifier cannot be emtpy!", BoxIcon::Warning},
      // Every code becomes part of a file name.
      {"C:\\", "C:\\", "X*", "HH", kNetworkCharacters, BoxIcon::Warning},
      {"C:\\", "C:\\", "XY", "H?", kChannelCharacters, BoxIcon::Warning},
      {"C:\\", "C:\\", "XY", "H\"", kChannelCharacters, BoxIcon::Warning},
      {"C:\\", "C:\\", "XY", "HH", "The Station code cannot be empty!", BoxIcon::Warning, ""},
      {"C:\\", "C:\\", "XY", "HH", "The Station code cannot be longer than 5 characters!",
       BoxIcon::Warning, "ABCDEF"},
      {"C:\\", "C:\\", "XY", "HH", kStationCharacters, BoxIcon::Warning, "A<B"},
      // What SEED and the SDS layout hold, as on the command line: no lower case, no punctuation.
      {"C:\\", "C:\\", "xy", "HH", kNetworkCharacters, BoxIcon::Warning},
      {"C:\\", "C:\\", "X-", "HH", kNetworkCharacters, BoxIcon::Warning},
      {"C:\\", "C:\\", "XY", "h", kChannelCharacters, BoxIcon::Warning},
      {"C:\\", "C:\\", "XY", "HH", kStationCharacters, BoxIcon::Warning, "abc"},
      // Once here, instead of once for every file.
      {"C:\\", missing.c_str(), "XY", "HH", "The destination path is not an existing folder.",
       BoxIcon::Error},
  };
  // One window serves all the rows, which also shows that a refused Start leaves it ready for the
  // next try.
  Window window;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    window.Fill(c.source, c.destination, c.network, c.channel);
    // A click turns the switch over, so it is made only when the current state is not the one the
    // row needs.
    if (window.Checked(IDC_USE_STATION_CODE) != (c.station != nullptr)) {
      window.Click(IDC_USE_STATION_CODE);
    }
    window.SetText(IDC_STATION_CODE, c.station ? c.station : "");
    // A new watcher for each row holds that row's box and none from the rows before.
    MessageBoxWatcher watcher;
    window.Click(IDC_START);
    PumpWaiting(window.hwnd());
    EXPECT_EQ(watcher.Boxes(),
              (std::vector<ShownMessageBox>{{framework::ProgramTitle(), c.text, c.icon, {IDOK}}}));
    EXPECT_EQ(window.Text(IDC_COUNT_LABEL), "");
    EXPECT_TRUE(window.Enabled(IDC_START));
    EXPECT_FALSE(window.Enabled(IDC_STOP));
  }
}

TEST_F(WindowTest, StartWithoutFilesSaysSoWithoutABox) {
  TempDir folder;
  // An empty folder and a folder that does not exist give the same result: a count of 0 in the
  // label, no box, and Start still enabled.
  for (const std::string& source : {folder.path(), folder / "missing"}) {
    Window window;
    window.Fill(source, folder.path());
    MessageBoxWatcher watcher;
    window.Click(IDC_START);
    PumpWaiting(window.hwnd());
    EXPECT_EQ(window.Text(IDC_COUNT_LABEL), "0 file(s) found!") << source;
    EXPECT_TRUE(window.Enabled(IDC_START));
    EXPECT_EQ(watcher.Boxes(), std::vector<ShownMessageBox>{});
  }
}

TEST_F(WindowTest, ConvertsAFolderIntoTheFilesOfTheCommandLine) {
  TempDir folder;
  const std::string source = folder / "in";
  std::filesystem::create_directories(source + "\\day2");
  WriteRecorder(source + "\\X0001143.R01", "ABC", "092615");
  WriteRecorder(source + "\\day2\\Y0000001.r01", "DEF", "101500");
  // The broken file lies among the good ones, so the counts below also show that the batch goes on
  // after it.
  WriteBrokenFile(source + "\\day2\\broken.r05");
  WriteRecorder(source + "\\Z0000002.r02", "GHI", "235959");
  std::filesystem::create_directories(folder / "window");
  std::filesystem::create_directories(folder / "cli");

  Window window;
  window.Fill(source, folder / "window");
  MessageBoxWatcher watcher;
  ASSERT_TRUE(window.RunBatch());
  EXPECT_EQ(window.Text(IDC_COUNT_LABEL), "3 of 4 file(s) converted");
  EXPECT_EQ(window.Text(IDC_FILE_LABEL), "Conversion completed!");
  // One step of the bar per file, full at the end.
  EXPECT_EQ(window.ProgressRange(), std::make_pair(0, 4));
  // The bar counts files handled, the broken one included, while the label counts 3 converted.
  EXPECT_EQ(window.ProgressPosition(), 4);
  EXPECT_EQ(watcher.Boxes(),
            (std::vector<ShownMessageBox>{
                {framework::ProgramTitle(), "Invalid Format!", BoxIcon::Warning, {IDOK}}}));

  // The same broken file makes the command line converter end with code 1, although the other
  // three files are converted.
  EXPECT_EQ(RunCommandLine(source, folder / "cli"), 1u);
  const std::vector<std::string> files = FilesBelow(folder / "window");
  // Three good files with three components each make 9 outputs.
  EXPECT_EQ(files.size(), 9u);
  // The lists must match before the contents are compared, since the loop opens each name in both
  // folders.
  ASSERT_EQ(files, FilesBelow(folder / "cli"));
  for (const std::string& file : files) {
    // Compared inside EXPECT_TRUE so that a difference names the file instead of printing its
    // binary contents.
    EXPECT_TRUE(ReadFileText(folder / ("window\\" + file)) ==
                ReadFileText(folder / ("cli\\" + file)))
        << file << " differs";
  }
}

// With one file the bar is full once it is done, as with many.
TEST_F(WindowTest, OneFileFillsTheBar) {
  TempDir folder;
  const std::string source = folder / "in";
  std::filesystem::create_directories(source);
  std::filesystem::create_directories(folder / "out");
  WriteRecorder(source + "\\X0001143.R01", "ABC", "092615");
  Window window;
  window.Fill(source, folder / "out");
  ASSERT_TRUE(window.RunBatch());
  EXPECT_EQ(window.Text(IDC_COUNT_LABEL), "1 of 1 file(s) converted");
  EXPECT_EQ(window.ProgressRange(), std::make_pair(0, 1));
  EXPECT_EQ(window.ProgressPosition(), 1);
}

// Four files in the order Windows lists them; the second is no recorder file, so its box shows
// while the batch is inside that file's step.
struct FourFiles {
  // The folder has to stay the first member: the two paths below are built from it, and members
  // are initialised in the order they are declared.
  TempDir folder;
  std::string source = folder / "in";
  std::string destination = folder / "out";
  FourFiles() {
    std::filesystem::create_directories(source);
    std::filesystem::create_directories(destination);
    WriteRecorder(source + "\\a.r01", "AAA", "010000");
    WriteBrokenFile(source + "\\b.r01");
    WriteRecorder(source + "\\c.r01", "CCC", "030000");
    WriteRecorder(source + "\\d.r01", "DDD", "040000");
  }
};

// A station code changed during a batch into one Start refuses refuses each file that meets it,
// with Start's box, and that file is not counted.
TEST_F(WindowTest, AStationCodeChangedDuringABatchRefusesEachFileThatMeetsIt) {
  FourFiles files;
  Window window;
  window.Fill(files.source, files.destination);
  window.Click(IDC_USE_STATION_CODE);
  // The code is valid when Start checks it, so the batch begins. Each file's step then reads the
  // edit again.
  window.SetText(IDC_STATION_CODE, "QRS");
  MessageBoxWatcher watcher;
  // Typed under the box of the second file, which is no recorder file.
  watcher.OnEachBox([&](const ShownMessageBox&) { window.SetText(IDC_STATION_CODE, "Q*"); });
  ASSERT_TRUE(window.RunBatch());
  const ShownMessageBox refused{
      framework::ProgramTitle(), kStationCharacters, BoxIcon::Warning, {IDOK}};
  // The first box belongs to b.r01. By then the edit holds "Q*", so c.r01 and d.r01 each bring the
  // refusal. Setting the same text again under those boxes changes nothing.
  EXPECT_EQ(watcher.Boxes(),
            (std::vector<ShownMessageBox>{
                {framework::ProgramTitle(), "Invalid Format!", BoxIcon::Warning, {IDOK}},
                refused,
                refused}));
  EXPECT_EQ(window.Text(IDC_COUNT_LABEL), "1 of 4 file(s) converted");
  const std::vector<std::string> outputs = FilesBelow(files.destination);
  // Only a.r01 was converted, under the code typed before the batch, and it gives three files.
  ASSERT_EQ(outputs.size(), 3u);
  for (const std::string& output : outputs) EXPECT_NE(output.find("\\QRS_XY_"), std::string::npos);
}

TEST_F(WindowTest, StopDuringAFileEndsTheBatchBeforeTheNextFile) {
  FourFiles files;
  Window window;
  window.Fill(files.source, files.destination);
  MessageBoxWatcher watcher;
  // Clicked while the second file is being converted: the click waits in the queue.
  watcher.OnEachBox([&](const ShownMessageBox&) {
    EXPECT_TRUE(window.Enabled(IDC_STOP));
    // Posted so that the callback returns without waiting for the click; a sent one would be
    // handled inside the box's callback.
    PostMessageA(window.Item(IDC_STOP), BM_CLICK, 0, 0);
  });
  ASSERT_TRUE(window.RunBatch());
  EXPECT_EQ(window.Text(IDC_COUNT_LABEL), "1 of 4 file(s) converted");
  EXPECT_EQ(window.Text(IDC_FILE_LABEL), files.source + "\\c.r01");
  // The position counts a.r01 and the broken b.r01. The label already names c.r01, but no output
  // of that file exists.
  EXPECT_EQ(window.ProgressPosition(), 2);
  const std::vector<std::string> outputs = FilesBelow(files.destination);
  ASSERT_EQ(outputs.size(), 3u);
  for (const std::string& output : outputs) EXPECT_NE(output.find("AAA_XY_"), std::string::npos);

  // The next batch starts afresh.
  watcher.OnEachBox(nullptr);
  ASSERT_TRUE(window.RunBatch());
  EXPECT_EQ(window.Text(IDC_COUNT_LABEL), "3 of 4 file(s) converted");
  EXPECT_EQ(FilesBelow(files.destination).size(), 9u);
}

TEST_F(WindowTest, ChangingTheSourceMidBatchClearsTheLabelsAndTheBatchGoesOn) {
  FourFiles files;
  Window window;
  window.Fill(files.source, files.destination);
  MessageBoxWatcher watcher;
  std::vector<std::string> labelsAfterChange;
  // -1 is no position of the bar, so the check for 0 below fails if the callback never ran.
  int nPositionAfterChange = -1;
  watcher.OnEachBox([&](const ShownMessageBox&) {
    window.SetText(IDC_SOURCE_FOLDER, "C:\\elsewhere");
    // Read inside the callback, right after the change, because the steps that follow fill the
    // labels and the bar again.
    labelsAfterChange = {window.Text(IDC_COUNT_LABEL), window.Text(IDC_FILE_LABEL)};
    nPositionAfterChange = window.ProgressPosition();
  });
  ASSERT_TRUE(window.RunBatch());
  EXPECT_EQ(labelsAfterChange, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(nPositionAfterChange, 0);
  EXPECT_EQ(window.Text(IDC_COUNT_LABEL), "3 of 4 file(s) converted");
  EXPECT_EQ(window.Text(IDC_FILE_LABEL), "Conversion completed!");
  EXPECT_EQ(window.ProgressPosition(), 4);
  // The files still come from the first source folder: OnStart copied the fields into the batch,
  // so "C:\elsewhere" has no effect on it.
  EXPECT_EQ(FilesBelow(files.destination).size(), 9u);
}

TEST_F(WindowTest, AnOutputThatCannotBeWrittenIsReportedAndTheBatchGoesOn) {
  // a.r01 writes its Z component first, to <destination>\241\ABC_XY_050829_092615.HHZ.mseed.
  struct Case {
    const char* name;
    bool bDayFolderIsAFile;  // else the output file is held open with no sharing
    // A function and not a fixed text, because the output's path is known only once the case has
    // its temporary folder.
    std::string (*text)(const std::string& output);
    BoxIcon icon;
  };
  const Case cases[] = {
      {"the day folder is a file", true,
       [](const std::string& output) { return "File cannot be opened!\n" + output; },
       BoxIcon::Warning},
      {"the old output cannot be replaced", false,
       [](const std::string& output) { return "Cannot replace " + output; }, BoxIcon::Error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const std::string source = folder / "in";
    const std::string destination = folder / "out";
    std::filesystem::create_directories(source);
    WriteRecorder(source + "\\a.r01", "ABC", "092615");
    // Another date sends this file to day folder 001, away from the blocked 241, so it can be
    // converted while a.r01 fails.
    WriteRecorder(source + "\\b.r01", "DEF", "092615", "010105");
    const std::string output = destination + "\\241\\ABC_XY_050829_092615.HHZ.mseed";
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.bDayFolderIsAFile) {
      std::filesystem::create_directories(destination);
      // A file now has the name that the day folder needs, so the folder cannot be made.
      ASSERT_TRUE(synth::WriteFileBytes(destination + "\\241", {'x'}));
    } else {
      std::filesystem::create_directories(destination + "\\241");
      // Share mode 0 keeps others from opening this file for as long as the handle is open, so the
      // batch finds an old output it cannot replace.
      held = CreateFileA(output.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }

    Window window;
    window.Fill(source, destination);
    MessageBoxWatcher watcher;
    ASSERT_TRUE(window.RunBatch());
    // Closed once the batch is over, and before the temporary folder is removed, which an open
    // file would hinder.
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    ASSERT_EQ(watcher.Boxes().size(), 1u);
    // Just the beginning is compared, since the system's words after it depend on the machine's
    // language.
    const ShownMessageBox& box = watcher.Boxes()[0];
    // The output's path, then the system's own words.
    EXPECT_EQ(box.text.substr(0, c.text(output).size()), c.text(output));
    EXPECT_EQ(box.icon, c.icon);
    EXPECT_EQ(window.Text(IDC_COUNT_LABEL), "1 of 2 file(s) converted");
    EXPECT_EQ(window.Text(IDC_FILE_LABEL), "Conversion completed!");
    EXPECT_EQ(FilesBelow(destination + "\\001").size(), 3u);
  }
}

TEST_F(WindowTest, UseStationCodeSwitchesTheOverrideOnAndOff) {
  TempDir folder;
  const std::string source = folder / "in";
  std::filesystem::create_directories(source);
  WriteRecorder(source + "\\X0001143.R01", "ABC", "092615");
  Window window;

  // The click comes before the text, as for a user: the edit is disabled until the switch is on.
  window.Click(IDC_USE_STATION_CODE);
  EXPECT_TRUE(window.Checked(IDC_USE_STATION_CODE));
  EXPECT_TRUE(window.Enabled(IDC_STATION_CODE));
  window.SetText(IDC_STATION_CODE, "QRS");
  std::filesystem::create_directories(folder / "on");
  window.Fill(source, folder / "on");
  ASSERT_TRUE(window.RunBatch());
  for (const std::string& output : FilesBelow(folder / "on")) {
    EXPECT_NE(output.find("\\QRS_XY_"), std::string::npos) << output;
  }

  window.Click(IDC_USE_STATION_CODE);
  EXPECT_FALSE(window.Checked(IDC_USE_STATION_CODE));
  EXPECT_FALSE(window.Enabled(IDC_STATION_CODE));
  std::filesystem::create_directories(folder / "off");
  // The source and the typed "QRS" stay as they were; only the switch and the destination differ
  // from the first run, so the station "ABC" must come from the file's header.
  window.SetText(IDC_DESTINATION_FOLDER, folder / "off");
  ASSERT_TRUE(window.RunBatch());
  const std::vector<std::string> outputs = FilesBelow(folder / "off");
  ASSERT_EQ(outputs.size(), 3u);
  for (const std::string& output : outputs) {
    EXPECT_NE(output.find("\\ABC_XY_"), std::string::npos) << output;
  }
}

TEST_F(WindowTest, ExitEnterAndEscCloseTheWindowAndDropThePendingStep) {
  struct Case {
    const char* name;
    std::function<void(Window&)> close;
  };
  // The key is posted because Enter and Esc are turned into the dialog's OK and Cancel by the
  // message loop, which a sent message would bypass.
  const auto key = [](WPARAM vk) {
    return [vk](Window& window) {
      SetFocus(window.Item(IDC_NETWORK_CODE));
      PostMessageA(window.Item(IDC_NETWORK_CODE), WM_KEYDOWN, vk, 0);
    };
  };
  const Case cases[] = {
      {"Exit", [](Window& window) { window.Click(IDC_EXIT); }},
      {"Enter", key(VK_RETURN)},
      {"Esc", key(VK_ESCAPE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FourFiles files;
    Window window;
    window.Fill(files.source, files.destination);
    // The first step is posted; the close comes after it in the queue.
    window.Click(IDC_START);
    // Each way of closing goes through the queue behind the first step, so a.r01 is converted
    // whole. The next step waits for the timer, and closing stops that timer.
    c.close(window);
    ASSERT_TRUE(PumpUntil(window.hwnd(), [&] { return !IsWindow(window.hwnd()); }));
    // The window is gone, so this pumps with no window. A step that had outlived the window would
    // run here and add outputs to the three expected.
    PumpWaiting(nullptr);
    const std::vector<std::string> outputs = FilesBelow(files.destination);
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_NE(outputs[0].find("AAA_XY_"), std::string::npos);
  }
}

TEST_F(WindowTest, FolderSettingsRoundTripWithinTheReadLimit) {
  Window window;
  // 99 characters and the terminator fill the 100 bytes the window reads, and 100 characters are
  // one too many. 259 is the longest text that fits a buffer of kFolderSize.
  for (std::size_t nLength : {0, 1, 98, 99, 100, 259}) {
    SCOPED_TRACE(nLength);
    const std::string text(nLength, 'f');
    ASSERT_EQ(window.dlg().WriteFolderSetting("Source", text.c_str()), 1);
    // The length limits reading and not writing: a longer folder is still stored whole.
    EXPECT_EQ(ReadStoredValue("Source"), Sz(text));
    // The starting text shows whether a refused read left the buffer alone.
    char szFolder[kFolderSize] = "unchanged";
    const bool bReadable = nLength <= 99;
    EXPECT_EQ(window.dlg().ReadFolderSetting("Source", szFolder), bReadable ? 1 : 0);
    EXPECT_EQ(std::string(szFolder), bReadable ? text : "unchanged");
  }
  char szFolder[kFolderSize] = "unchanged";
  EXPECT_EQ(window.dlg().ReadFolderSetting("Destination", szFolder), 0);
  EXPECT_EQ(std::string(szFolder), "unchanged");
}

TEST_F(WindowTest, OpensWithTheStoredFoldersThatCanBeRead) {
  // "C:\" and 96 letters make 99 characters, the longest folder that is read back; with 97 letters
  // it is 100, and the window falls back to its default.
  const std::string source99 = "C:\\" + std::string(96, 's');
  const std::string destination100 = "C:\\" + std::string(97, 'd');
  {
    Window window;
    ASSERT_EQ(window.dlg().WriteFolderSetting("Source", source99.c_str()), 1);
    ASSERT_EQ(window.dlg().WriteFolderSetting("Destination", destination100.c_str()), 1);
  }
  Window window;
  EXPECT_EQ(window.Text(IDC_SOURCE_FOLDER), source99);
  EXPECT_EQ(window.Text(IDC_DESTINATION_FOLDER), "C:\\");
}

struct BrowseButton {
  int nEdit, nButton;
  const char* szValueName;
  const char* szAdministratorMessage;
};
// The messages have to match those in OnBrowseSource and OnBrowseDestination letter for letter,
// since the boxes are compared by their text.
const BrowseButton kBrowseButtons[] = {
    {IDC_SOURCE_FOLDER, IDC_BROWSE_SOURCE, "Source",
     "You must have administrator privilidges to make permanent changes on source data folder."},
    {IDC_DESTINATION_FOLDER, IDC_BROWSE_DESTINATION, "Destination",
     "You must have administrator privilidges to make permanent changes on destination data "
     "folder."},
};

TEST_F(WindowTest, BrowseThenCancelStoresTheEditsText) {
  for (const BrowseButton& button : kBrowseButtons) {
    // The text is neither checked nor corrected on this path, so a folder that does not exist and
    // an empty text are both stored as typed.
    for (const char* text : {"D:\\no such folder", ""}) {
      SCOPED_TRACE(std::string(button.szValueName) + " \"" + text + "\"");
      Window window;
      window.SetText(button.nEdit, text);
      MessageBoxWatcher watcher;
      // No name is given to wait for, so Cancel is pressed at the first tick.
      FolderBrowserAnswer answer(IDCANCEL);
      window.Click(button.nButton);
      EXPECT_EQ(answer.Opened(), 1);
      EXPECT_EQ(window.Text(button.nEdit), text);
      EXPECT_EQ(ReadStoredValue(button.szValueName), Sz(text));
      EXPECT_EQ(watcher.Boxes(), std::vector<ShownMessageBox>{});
    }
  }
}

TEST_F(WindowTest, BrowseThenOkTakesTheSelectedFolder) {
  TempDir folder;
  const std::string shown = folder / "shown";
  const std::string other = folder / "other";
  std::filesystem::create_directories(shown);
  std::filesystem::create_directories(other);
  for (const BrowseButton& button : kBrowseButtons) {
    // Pressing OK at once takes the folder the edit named; selecting another takes that one.
    for (const std::string& select : {std::string(), other}) {
      SCOPED_TRACE(std::string(button.szValueName) + " select \"" + select + "\"");
      Window window;
      window.SetText(button.nEdit, shown);
      const std::string chosen = select.empty() ? shown : select;
      // The tree shows names and not paths, so the answer waits for the last part of the chosen
      // path before it presses OK.
      FolderBrowserAnswer answer(IDOK, select, std::filesystem::path(chosen).filename().string());
      window.Click(button.nButton);
      EXPECT_EQ(answer.Opened(), 1);
      // Fails when the ten seconds ran out on another selection, which tells a browser that never
      // took the folder from a window that ignored it.
      EXPECT_EQ(answer.Selected(), std::filesystem::path(chosen).filename().string());
      EXPECT_EQ(window.Text(button.nEdit), chosen);
      EXPECT_EQ(ReadStoredValue(button.szValueName), Sz(chosen));
    }
  }
}

// The folders key under `hRoot` with a DACL that lets everyone read it and nobody write it, as
// HKEY_LOCAL_MACHINE's is for a user without administrator rights. The next test's set-up deletes
// it.
class ReadOnlyFoldersKey {
 public:
  explicit ReadOnlyFoldersKey(HKEY hRoot = HKEY_LOCAL_MACHINE) : hRoot_(hRoot) {
    // The key is created if it is missing. The list is a protected one, so entries inherited from
    // the parent key cannot grant writing again.
    SetDacl(KEY_ALL_ACCESS, "D:P(A;;KR;;;WD)");
  }
  // Asks for no more than the rights to read and change the list, which the key's owner keeps
  // whatever the list says; full access would be refused now. Opening the key up again lets
  // DeleteFoldersKey remove it.
  ~ReadOnlyFoldersKey() { SetDacl(READ_CONTROL | WRITE_DAC, "D:P(A;;KA;;;WD)"); }

 private:
  void SetDacl(REGSAM access, const char* szSddl) const {
    HKEY hKey;
    ASSERT_EQ(RegCreateKeyExA(hRoot_, kFoldersKeyPath, 0, nullptr, 0, access | KEY_WOW64_64KEY,
                              nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(szSddl, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    EXPECT_EQ(RegSetKeySecurity(hKey, DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
    // The conversion allocated the descriptor, and the caller has to free it with LocalFree.
    LocalFree(descriptor);
    RegCloseKey(hKey);
  }
  HKEY hRoot_;
};

TEST_F(WindowTest, AStoreRefusedUnderTheMachineGoesToTheUserAndIsReadBackFirst) {
  {
    Window window;
    // Written while the machine's key is still open to the window, so each value goes there and no
    // copy is left for the user.
    ASSERT_EQ(window.dlg().WriteFolderSetting("Source", "C:\\before"), 1);
    ASSERT_EQ(window.dlg().WriteFolderSetting("Destination", "C:\\before"), 1);
    EXPECT_EQ(ReadStoredValue("Source", HKEY_CURRENT_USER), StoredValue{});
  }
  // Stays in force to the end of the test, so the last window also opens against a machine key it
  // can read but not write.
  ReadOnlyFoldersKey locked;
  {
    Window window;
    for (const BrowseButton& button : kBrowseButtons) {
      SCOPED_TRACE(button.szValueName);
      const std::string typed = std::string("C:\\typed ") + button.szValueName;
      window.SetText(button.nEdit, typed);
      MessageBoxWatcher watcher;
      FolderBrowserAnswer answer(IDCANCEL);
      window.Click(button.nButton);
      // The user's copy was stored, so the window counts the store as done and shows no
      // administrator message.
      EXPECT_EQ(watcher.Boxes(), std::vector<ShownMessageBox>{});
      EXPECT_EQ(window.Text(button.nEdit), typed);
      // The machine keeps its old folder, which is why the user's value has to be read first at
      // the next start.
      EXPECT_EQ(ReadStoredValue(button.szValueName), Sz("C:\\before"));
      EXPECT_EQ(ReadStoredValue(button.szValueName, HKEY_CURRENT_USER), Sz(typed));
    }
  }
  // The next start shows the user's folders, not the machine's.
  Window window;
  EXPECT_EQ(window.Text(IDC_SOURCE_FOLDER), "C:\\typed Source");
  EXPECT_EQ(window.Text(IDC_DESTINATION_FOLDER), "C:\\typed Destination");
}

TEST_F(WindowTest, TheUsersFolderIsReadFirstAndGoesWhenTheMachineStoreWorks) {
  // A user's value the registry cannot give in 100 bytes leaves the machine's to be read.
  struct Case {
    const char* szUser;
    const char* szMachine;
    const char* szRead;
  };
  // 100 characters and the terminator take 101 bytes, one more than the window reads.
  const std::string tooLong = "C:\\" + std::string(97, 'u');
  for (const Case& c :
       {Case{"C:\\user", "C:\\machine", "C:\\user"}, Case{"C:\\user", nullptr, "C:\\user"},
        Case{nullptr, "C:\\machine", "C:\\machine"},
        Case{tooLong.c_str(), "C:\\machine", "C:\\machine"}}) {
    SCOPED_TRACE(std::string(c.szUser ? c.szUser : "-") + " " + (c.szMachine ? c.szMachine : "-"));
    // Clears what the previous case stored, so a null here really means that the value is missing.
    DeleteFoldersKey();
    if (c.szUser) StoreValue(HKEY_CURRENT_USER, "Source", c.szUser);
    if (c.szMachine) StoreValue(HKEY_LOCAL_MACHINE, "Source", c.szMachine);
    Window window;
    EXPECT_EQ(window.Text(IDC_SOURCE_FOLDER), c.szRead);
  }
  // A folder the machine takes replaces the user's older one, which would otherwise hide it.
  DeleteFoldersKey();
  StoreValue(HKEY_CURRENT_USER, "Source", "C:\\user");
  StoreValue(HKEY_CURRENT_USER, "Destination", "C:\\user");
  Window window;
  ASSERT_EQ(window.dlg().WriteFolderSetting("Source", "C:\\chosen"), 1);
  EXPECT_EQ(ReadStoredValue("Source"), Sz("C:\\chosen"));
  EXPECT_EQ(ReadStoredValue("Source", HKEY_CURRENT_USER), StoredValue{});
  // The store removes the user's value of the name it wrote and no other, so the older Destination
  // stays.
  EXPECT_EQ(ReadStoredValue("Destination", HKEY_CURRENT_USER), Sz("C:\\user"));
  char szFolder[kFolderSize] = "unchanged";
  EXPECT_EQ(window.dlg().ReadFolderSetting("Source", szFolder), 1);
  EXPECT_EQ(std::string(szFolder), "C:\\chosen");
}

TEST_F(WindowTest, AStoreRefusedEverywhereShowsTheAdministratorMessageAndKeepsTheFolder) {
  Window window;
  // Both folders get a known value first, so the checks below can tell that the refused store
  // changed nothing.
  ASSERT_EQ(window.dlg().WriteFolderSetting("Source", "C:\\before"), 1);
  ASSERT_EQ(window.dlg().WriteFolderSetting("Destination", "C:\\before"), 1);
  ReadOnlyFoldersKey lockedMachine;
  // The fixture has deleted the user's key, so this creates it, empty and closed to writing. With
  // both places refused, WriteFolderSetting returns 0.
  ReadOnlyFoldersKey lockedUser(HKEY_CURRENT_USER);
  for (const BrowseButton& button : kBrowseButtons) {
    SCOPED_TRACE(button.szValueName);
    window.SetText(button.nEdit, "C:\\typed");
    MessageBoxWatcher watcher;
    FolderBrowserAnswer answer(IDCANCEL);
    window.Click(button.nButton);
    EXPECT_EQ(watcher.Boxes(), (std::vector<ShownMessageBox>{{framework::ProgramTitle(),
                                                              button.szAdministratorMessage,
                                                              BoxIcon::Information,
                                                              {IDOK}}}));
    // The edit keeps the typed folder although it was not stored, so the window can still use it
    // until it closes.
    EXPECT_EQ(window.Text(button.nEdit), "C:\\typed");
    EXPECT_EQ(ReadStoredValue(button.szValueName), Sz("C:\\before"));
    EXPECT_EQ(ReadStoredValue(button.szValueName, HKEY_CURRENT_USER), StoredValue{});
  }
}

}  // namespace
}  // namespace sismova
