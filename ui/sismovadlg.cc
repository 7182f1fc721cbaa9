#include "ui/sismovadlg.h"

#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "conversion/workspace.h"
#include "framework/application.h"
#include "framework/message_box.h"
#include "ui/resource.h"

namespace sismova {

namespace {

// The conversion's state lives as long as the process: a window that opens again (in a test)
// finds it allocated.
ConversionWorkspace& ProcessWorkspace() {
  static ConversionWorkspace workspace;
  return workspace;
}

// Allocates the process's workspace the first time it is asked to; true once it is allocated.
bool AllocateProcessWorkspace(MessageSink& sink) {
  static bool bAllocated = false;
  if (!bAllocated) bAllocated = AllocateWorkspace(ProcessWorkspace(), sink);
  return bAllocated;
}

UINT IconStyle(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Warning:
      return MB_ICONEXCLAMATION;
    case MessageIcon::Error:
      return MB_ICONERROR;
    case MessageIcon::Information:
      return MB_ICONINFORMATION;
    case MessageIcon::Note:
      break;
  }
  return MB_ICONEXCLAMATION;
}

void CopyFolder(char (&szFolder)[kFolderSize], const char* szText) {
  std::snprintf(szFolder, sizeof szFolder, "%s", szText);
}

// Stores `szFolder` whole, terminator included, as REG_SZ value `szValueName` of the folders key
// under `hRoot`, creating the key when missing. A folder of 100 characters or more is stored whole
// (and not read back).
bool StoreFolderValue(HKEY hRoot, const char* szValueName, const char* szFolder) {
  HKEY hKey;
  if (RegCreateKeyExA(hRoot, kFoldersKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_WRITE | KEY_WOW64_64KEY, nullptr, &hKey, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG nStatus =
      RegSetValueExA(hKey, szValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(szFolder),
                     static_cast<DWORD>(std::strlen(szFolder) + 1));
  RegCloseKey(hKey);
  return nStatus == ERROR_SUCCESS;
}

// Reads value `szValueName` of the folders key under `hRoot` into `szFolder`; false, leaving it
// unchanged, when the key or the value is missing or cannot be read.
bool FetchFolderValue(HKEY hRoot, const char* szValueName, char (&szFolder)[kFolderSize]) {
  HKEY hKey;
  if (RegOpenKeyExA(hRoot, kFoldersKeyPath, 0, KEY_READ | KEY_WOW64_64KEY, &hKey) !=
      ERROR_SUCCESS) {
    return false;
  }
  BYTE bValue[kFolderValueSize];
  DWORD dwSize = sizeof bValue;
  bool bRead = false;
  // A longer value fails with ERROR_MORE_DATA and is not read.
  if (RegQueryValueExA(hKey, szValueName, nullptr, nullptr, bValue, &dwSize) == ERROR_SUCCESS) {
    const std::size_t nLength =
        strnlen(reinterpret_cast<const char*>(bValue), std::min<DWORD>(dwSize, sizeof bValue - 1));
    std::memcpy(szFolder, bValue, nLength);
    szFolder[nLength] = '\0';
    bRead = true;
  }
  RegCloseKey(hKey);
  return bRead;
}

// Removes the user's value `szValueName` of the folders key; true when it is gone (or never was).
bool ForgetUserFolderValue(const char* szValueName) {
  HKEY hKey;
  const LONG nOpened =
      RegOpenKeyExA(HKEY_CURRENT_USER, kFoldersKeyPath, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &hKey);
  if (nOpened == ERROR_FILE_NOT_FOUND) return true;
  if (nOpened != ERROR_SUCCESS) return false;
  const LONG nStatus = RegDeleteValueA(hKey, szValueName);
  RegCloseKey(hKey);
  return nStatus == ERROR_SUCCESS || nStatus == ERROR_FILE_NOT_FOUND;
}

}  // namespace

CSismovaDlg::CSismovaDlg()
    : Dialog(IDD_SISMOVA_DIALOG),
      icon_(framework::LoadIconResource(IDI_SISMOVA)),
      view_(*this, framework::ProgramTitle()),
      batch_(ProcessWorkspace(), view_, job_, {.station = this}) {}

INT_PTR CSismovaDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The step message has no entry of its own: it is looked at before any other handling.
  if (message == WM_CONVERT_NEXT) OnConvertNext();

  const auto command = [&](int nId, WORD wNotifyCode) {
    return message == WM_COMMAND && LOWORD(wParam) == nId && HIWORD(wParam) == wNotifyCode;
  };
  // The message map, in its order. WM_SYSCOMMAND (the window menu's "&About Sismova...") gets
  // the default handling, which does nothing with the item.
  if (message == WM_SYSCOMMAND) return Dialog::WindowProc(message, wParam, lParam);
  if (message == WM_PAINT) {
    OnPaint();
    return TRUE;
  }
  if (message == WM_QUERYDRAGICON) return reinterpret_cast<INT_PTR>(OnQueryDragIcon());
  if (command(IDC_START, BN_CLICKED)) {
    OnStart();
    return TRUE;
  }
  if (command(IDC_BROWSE_SOURCE, BN_CLICKED)) {
    OnBrowseSource();
    return TRUE;
  }
  if (command(IDC_SOURCE_FOLDER, EN_CHANGE)) {
    OnSourceChanged();
    return TRUE;
  }
  if (message == WM_TIMER) {
    OnTimer(wParam);
    // The tick goes on to the default timer handling.
    return FALSE;
  }
  if (command(IDC_BROWSE_DESTINATION, BN_CLICKED)) {
    OnBrowseDestination();
    return TRUE;
  }
  if (command(IDC_EXIT, BN_CLICKED)) {
    OnExit();
    return TRUE;
  }
  if (command(IDC_USE_STATION_CODE, BN_CLICKED)) {
    OnUseStationCode();
    return TRUE;
  }
  if (command(IDC_STOP, BN_CLICKED)) {
    OnStop();
    return TRUE;
  }
  return Dialog::WindowProc(message, wParam, lParam);
}

void CSismovaDlg::DoDataExchange() {
  Dialog::DoDataExchange();
  progress_.Attach(Handle(), IDC_PROGRESS);
}

BOOL CSismovaDlg::OnInitDialog() {
  Dialog::OnInitDialog();

  // The template has no window menu, so this adds nothing unless one is given to it.
  if (HMENU hSysMenu = GetSystemMenu(Handle(), FALSE)) {
    const std::string strAboutMenu = framework::LoadStringResource(IDS_ABOUTBOX);
    if (!strAboutMenu.empty()) {
      AppendMenuA(hSysMenu, MF_SEPARATOR, 0, nullptr);
      AppendMenuA(hSysMenu, MF_STRING, IDM_ABOUTBOX, strAboutMenu.c_str());
    }
  }

  // Both labels empty, Start enabled, Stop disabled, the bar at 0.
  view_.ShowAll();

  // Setting the edits' texts raises their change notification: OnSourceChanged runs here.
  char szFolder[kFolderSize];
  char szSource[kFolderSize];
  CopyFolder(szSource, ReadFolderSetting("Source", szFolder) ? szFolder : "C:\\");
  SetDlgItemTextA(Handle(), IDC_SOURCE_FOLDER, szSource);
  ConversionWorkspace& workspace = ProcessWorkspace();
  CopyFolder(workspace.szDestination,
             ReadFolderSetting("Destination", szFolder) ? szFolder : "C:\\");
  SetDlgItemTextA(Handle(), IDC_DESTINATION_FOLDER, workspace.szDestination);
  UpdateData();

  bUseStationCode_ = false;
  framework::CheckBox(Handle(), IDC_USE_STATION_CODE).SetCheck(false);
  framework::Edit(Handle(), IDC_STATION_CODE).Enable(false);

  if (!AllocateProcessWorkspace(*this)) {
    // "Out of memory!" was shown. The window stays open, but never converts.
    view_.ConversionUnavailable();
    return FALSE;
  }
  return TRUE;
}

void CSismovaDlg::OnOK() {
  OnClose();
  Dialog::OnOK();
}

void CSismovaDlg::OnCancel() {
  OnClose();
  Dialog::OnCancel();
}

void CSismovaDlg::OnClose() {
  KillTimer(Handle(), kStepTimerId);
  batch_.Close();
}

void CSismovaDlg::OnStart() {
  // The fields as the edits read now; the station code is read again for each file.
  BatchConfig config;
  config.fields = {GetControlText(IDC_SOURCE_FOLDER), GetControlText(IDC_DESTINATION_FOLDER),
                   GetControlText(IDC_NETWORK_CODE), GetControlText(IDC_CHANNEL_ID)};
  if (batch_.Start(config, view_) == StartResult::kBatchBegun) {
    PostMessageA(Handle(), WM_CONVERT_NEXT, 0, 0);
  }
}

void CSismovaDlg::OnConvertNext() {
  if (batch_.Step() && batch_.IsRunning()) {
    SetTimer(Handle(), kStepTimerId, kStepTimerPeriodMs, nullptr);
  }
}

void CSismovaDlg::OnPaint() {
  // The dialog's controls draw themselves; the window draws nothing of its own.
  PAINTSTRUCT paint;
  BeginPaint(Handle(), &paint);
  EndPaint(Handle(), &paint);
}

void CSismovaDlg::OnTimer(UINT_PTR nIdEvent) {
  if (nIdEvent != kStepTimerId) return;
  KillTimer(Handle(), kStepTimerId);
  if (batch_.IsRunning()) PostMessageA(Handle(), WM_CONVERT_NEXT, 0, 0);
}

void CSismovaDlg::OnExit() {
  PostMessageA(Handle(), WM_CLOSE, 0, 0);
}

void CSismovaDlg::OnUseStationCode() {
  // The check box keeps its own mark; the flag follows it because both start off.
  bUseStationCode_ = !bUseStationCode_;
  framework::Edit(Handle(), IDC_STATION_CODE).Enable(bUseStationCode_);
}

void CSismovaDlg::OnBrowseSource() {
  char szSource[kFolderSize];
  BrowseFolderOf(IDC_SOURCE_FOLDER, szSource, "Source",
                 "You must have administrator privilidges to make permanent changes on source "
                 "data folder.");
}

void CSismovaDlg::OnBrowseDestination() {
  // The conversion reads the destination for every record: a folder chosen during a batch takes
  // effect from the next record on.
  BrowseFolderOf(IDC_DESTINATION_FOLDER, ProcessWorkspace().szDestination, "Destination",
                 "You must have administrator privilidges to make permanent changes on "
                 "destination data folder.");
}

void CSismovaDlg::BrowseFolderOf(int nEditId, char (&szFolder)[kFolderSize],
                                 const char* szValueName, const char* szAdministratorMessage) {
  framework::Edit edit(Handle(), nEditId);
  edit.GetText(szFolder, kFolderSize);
  BrowseForFolder(szFolder, szFolder, BIF_RETURNONLYFSDIRS);
  // Also after Cancel: the edit then shows its own text again, and that text is stored.
  edit.SetText(szFolder);
  if (!WriteFolderSetting(szValueName, szFolder)) {
    Show({szAdministratorMessage, MessageIcon::Information, {}});
  }
}

int CSismovaDlg::WriteFolderSetting(const char* szValueName, const char* szFolder) {
  if (StoreFolderValue(HKEY_LOCAL_MACHINE, szValueName, szFolder)) {
    // The user's copy from an earlier refused store would hide this folder at the next start: it
    // goes, or, when it cannot, takes this folder too.
    if (ForgetUserFolderValue(szValueName)) return 1;
  }
  // Refused under HKEY_LOCAL_MACHINE (a user without administrator rights): the user's own copy.
  return StoreFolderValue(HKEY_CURRENT_USER, szValueName, szFolder) ? 1 : 0;
}

int CSismovaDlg::ReadFolderSetting(const char* szValueName, char (&szFolder)[kFolderSize]) {
  return FetchFolderValue(HKEY_CURRENT_USER, szValueName, szFolder) ||
                 FetchFolderValue(HKEY_LOCAL_MACHINE, szValueName, szFolder)
             ? 1
             : 0;
}

std::string CSismovaDlg::GetControlText(int nControlId) {
  return framework::Control(Handle(), nControlId).GetText();
}

void CSismovaDlg::SetLabel(WindowLabel label, const std::string& text) {
  framework::Control(Handle(), label == WindowLabel::kCount ? IDC_COUNT_LABEL : IDC_FILE_LABEL)
      .SetText(text);
}

void CSismovaDlg::EnableButton(WindowButton button, bool bEnable) {
  framework::Button(Handle(), button == WindowButton::kStart ? IDC_START : IDC_STOP)
      .Enable(bEnable);
}

void CSismovaDlg::SetBarRange(std::int32_t nLower, std::int32_t nUpper) {
  progress_.SetRange(nLower, nUpper);
}

void CSismovaDlg::SetBarPosition(std::int32_t nPosition) {
  progress_.SetPos(nPosition);
}

void CSismovaDlg::ShowBox(const MessageBoxContent& box) {
  framework::ShowMessageBox(Handle(), box.text, box.caption, MB_OK | IconStyle(box.icon));
}

int BrowseForFolder(char* szOutput, const char* szInitialSelection, UINT ulFlags) {
  IMalloc* pMalloc = nullptr;
  if (FAILED(SHGetMalloc(&pMalloc))) return 0;
  LPITEMIDLIST pidlDesktop = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &pidlDesktop))) {
    pMalloc->Release();
    return 0;
  }
  char szBrowse[kFolderSize] = {};
  BROWSEINFOA browseInfo = {};
  browseInfo.hwndOwner = nullptr;
  browseInfo.pidlRoot = pidlDesktop;
  browseInfo.pszDisplayName = szBrowse;
  browseInfo.lpszTitle = nullptr;
  browseInfo.ulFlags = ulFlags;
  browseInfo.lpfn = BrowseCallback;
  browseInfo.lParam = reinterpret_cast<LPARAM>(szInitialSelection);

  int nResult = 0;
  if (LPITEMIDLIST pidlChosen = SHBrowseForFolderA(&browseInfo)) {
    if (SHGetPathFromIDListA(pidlChosen, szBrowse)) {
      std::snprintf(szOutput, kFolderSize, "%s", szBrowse);
      nResult = 1;
    }
    pMalloc->Free(pidlChosen);
  }
  pMalloc->Free(pidlDesktop);
  pMalloc->Release();
  return nResult;
}

int CALLBACK BrowseCallback(HWND hwnd, UINT uMsg, LPARAM, LPARAM lpData) {
  if (uMsg == BFFM_INITIALIZED && lpData) {
    SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, lpData);
  }
  return 0;
}

}  // namespace sismova
