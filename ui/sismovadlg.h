// "Data Converter", the program's main window: the two folders, the codes, Start and Stop, the
// progress bar and the labels. It hosts the batch (BatchDriver) over its real controls, remembers
// the folders in the registry and lets the user browse for them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "batch/batch_driver.h"
#include "framework/controls.h"
#include "framework/dialog.h"

namespace sismova {

// Registry key, under HKEY_LOCAL_MACHINE in the 64-bit view, of the remembered folders (values
// "Source" and "Destination", REG_SZ).
inline constexpr char kFoldersKeyPath[] = "Software\\Kelvora\\Traxwell\\Folders";
// The largest folder value read back, terminator included: a longer value is not read.
inline constexpr DWORD kFolderValueSize = 100;
// The folder buffers of the window, terminator included.
inline constexpr std::size_t kFolderSize = 260;

class CSismovaDlg : public framework::Dialog, public BatchWindow {
 public:
  // Loads the icon; the window is created by DoModal (or Create, for tests).
  CSismovaDlg();

  // Stores `szFolder` whole as REG_SZ value `szValueName` of the folders key, creating the key
  // when missing. Returns 1 when stored, 0 when the key could not be opened for writing or the
  // value not written (a user without administrator rights). Reports nothing itself.
  int WriteFolderSetting(const char* szValueName, const char* szFolder);
  // Reads value `szValueName` of the folders key into `szFolder`. Returns 1 when read; 0, leaving
  // `szFolder` unchanged, when the key or the value is missing or cannot be read, or the value is
  // longer than kFolderValueSize bytes. A value read without a terminator is cut at 99 characters.
  int ReadFolderSetting(const char* szValueName, char (&szFolder)[kFolderSize]);

  // BatchWindow, over the window's controls. Show() is a modal box captioned with the program's
  // title; a message about a path other than the file in label 1006 names it on a second line,
  // and a message's detail (an output's path and the system's reason) follows on a line of its own.
  void Show(const Message& message) override;
  std::string GetControlText(int nControlId) override;
  void SetLabelText(int nControlId, const std::string& text) override;
  // Start stays disabled once the workspace could not be allocated: no conversion without it.
  void EnableButton(int nControlId, bool bEnable) override;
  void SetProgressRange(std::int32_t nLower, std::int32_t nUpper) override;
  void SetProgressPosition(std::int32_t nPosition) override;
  void PostConvertNext() override;
  void StartStepTimer() override;
  void StopStepTimer() override;

 protected:
  INT_PTR WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void DoDataExchange() override;
  BOOL OnInitDialog() override;
  // Enter and Esc close the window as Exit does; a pending step goes with it.
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnPaint();
  HICON OnQueryDragIcon() const { return icon_; }
  void OnStart() { driver_.OnStart(); }
  void OnBrowseSource();
  void OnSourceChanged() { driver_.OnSourceChanged(); }
  void OnTimer(UINT_PTR nIdEvent);
  void OnBrowseDestination();
  void OnExit();
  void OnUseStationCode();
  void OnStop() { driver_.OnStop(); }
  void OnConvertNext() { driver_.OnConvertNext(); }

  // A Browse button: reads edit `nEditId` into `szFolder`, lets the user choose a folder, shows
  // `szFolder` in the edit again (chosen or not) and stores it as `szValueName`, showing
  // `szAdministratorMessage` when that fails.
  void BrowseFolderOf(int nEditId, char (&szFolder)[kFolderSize], const char* szValueName,
                      const char* szAdministratorMessage);

  framework::ProgressBar progress_;
  HICON icon_;
  BatchDriver driver_;
  bool bCanConvert_ = true;  // false after "Out of memory!"
};

// Opens the shell's folder browser (no owner window, rooted at the desktop) with
// `szInitialSelection` selected when it names a folder (may be null), and the BROWSEINFO option
// bits `ulFlags`. Returns 1 and copies the chosen folder's path into `szOutput` (cut at
// kFolderSize - 1 characters) when the user chose a folder with a path; returns 0, leaving
// `szOutput` unchanged, on Cancel or when the browser or the path is unavailable. `szOutput` may
// be the same buffer as `szInitialSelection`.
int BrowseForFolder(char* szOutput, const char* szInitialSelection, UINT ulFlags);

// The browser's callback: selects the folder named by `lpData` (a path text, or null) when the
// browser opens. Always returns 0.
int CALLBACK BrowseCallback(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);

}  // namespace sismova
