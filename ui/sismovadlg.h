// "Data Converter", the program's main window: the two folders, the codes, Start and Stop, the
// progress bar and the labels. It hosts a Batch, paced by its own step message and timer, whose
// events a WindowView renders into its controls; it remembers the folders in the registry and lets
// the user browse for them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "batch/batch.h"
#include "batch/conversion_job.h"
#include "batch/window_view.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "ui/resource.h"

namespace sismova {

// Registry key of the remembered folders (values "Source" and "Destination", REG_SZ), in the 64-bit
// view: under HKEY_LOCAL_MACHINE, and under HKEY_CURRENT_USER for a user refused there.
inline constexpr char kFoldersKeyPath[] = "Software\\Kelvora\\Traxwell\\Folders";
// The largest folder value read back, terminator included: a longer value is not read.
inline constexpr DWORD kFolderValueSize = 100;
// The folder buffers of the window, terminator included.
inline constexpr std::size_t kFolderSize = 260;

// Posted by the window to itself, both parameters 0: one message converts one file.
inline constexpr UINT WM_CONVERT_NEXT = 1100;
// One-shot timer that posts the next WM_CONVERT_NEXT, giving the window its message loop between
// two files.
inline constexpr UINT_PTR kStepTimerId = 1;
inline constexpr UINT kStepTimerPeriodMs = 10;

class CSismovaDlg : public framework::Dialog,
                    public MessageSink,
                    public StationCodeSource,
                    public WindowControls {
 public:
  // Loads the icon; the window is created by DoModal (or Create, for tests).
  CSismovaDlg();

  // Stores `szFolder` whole as REG_SZ value `szValueName` of the folders key, creating the key
  // when missing: under HKEY_LOCAL_MACHINE (and then the user's value of that name goes, so as not
  // to hide it), or, when that is refused (a user without administrator rights), under
  // HKEY_CURRENT_USER. Returns 1 when stored, 0 when neither store worked. Reports nothing itself.
  int WriteFolderSetting(const char* szValueName, const char* szFolder);
  // Reads value `szValueName` of the folders key into `szFolder`: the user's (HKEY_CURRENT_USER)
  // when it can be read, else the machine's (HKEY_LOCAL_MACHINE). Returns 1 when read; 0, leaving
  // `szFolder` unchanged, when neither has the value or can be read, or the values are longer than
  // kFolderValueSize bytes. A value read without a terminator is cut at 99 characters.
  int ReadFolderSetting(const char* szValueName, char (&szFolder)[kFolderSize]);

  // A modal box captioned with the program's title, as WindowView words it: a message about a
  // path other than the file in label 1006 names it on a second line, and a message's detail (an
  // output's path and the system's reason) follows on a line of its own. Remarks
  // (MessageIcon::Note) are not shown.
  void Show(const Message& message) override { view_.Show(message); }

  // The station code for each file: the "Use Station Code" switch and the edit as they read now.
  bool UseStationCode() override { return bUseStationCode_; }
  std::string StationCode() override { return GetControlText(IDC_STATION_CODE); }

  // The view's changes applied to the controls: labels 1005 and 1006, Start and Stop, the bar,
  // and modal boxes.
  void SetLabel(WindowLabel label, const std::string& text) override;
  void EnableButton(WindowButton button, bool bEnable) override;
  void SetBarRange(std::int32_t nLower, std::int32_t nUpper) override;
  void SetBarPosition(std::int32_t nPosition) override;
  void ShowBox(const MessageBoxContent& box) override;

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
  void OnStart();
  void OnBrowseSource();
  // Any change of the source folder edit: empties the labels and the bar. Start and Stop show
  // Idle again only when no batch runs; a running batch keeps them so Stop still works.
  void OnSourceChanged() { view_.SourceChanged(); }
  // The step timer's tick: stops it and posts WM_CONVERT_NEXT while a batch runs.
  void OnTimer(UINT_PTR nIdEvent);
  void OnBrowseDestination();
  void OnExit();
  void OnUseStationCode();
  void OnStop() { batch_.RequestStop(); }
  // One file of the batch; the step timer then gives the message loop its turn before the next.
  void OnConvertNext();
  // Exit, Enter, Esc: the pending step goes, and the batch tells nothing more.
  void OnClose();

  std::string GetControlText(int nControlId);

  // A Browse button: reads edit `nEditId` into `szFolder`, lets the user choose a folder, shows
  // `szFolder` in the edit again (chosen or not) and stores it as `szValueName`, showing
  // `szAdministratorMessage` when that fails.
  void BrowseFolderOf(int nEditId, char (&szFolder)[kFolderSize], const char* szValueName,
                      const char* szAdministratorMessage);

  framework::ProgressBar progress_;
  HICON icon_;
  WindowView view_;
  ConversionJob job_;
  Batch batch_;
  bool bUseStationCode_ = false;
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
