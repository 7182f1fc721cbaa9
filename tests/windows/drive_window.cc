// Drives a running "Data Converter" window from another process, as a user would, for the
// screenshot and the benchmark:
//
//   sismova-drive-window convert SOURCE DESTINATION   fills the folders and the codes (XY, HH),
//                                                     clicks Start and waits for the batch's end
//   sismova-drive-window exit                         clicks Exit
//
// convert prints three lines: "seconds=S" from the click on Start to "Conversion completed!",
// "count=" and the count label's text, and "geometry=WxH+X+Y", the window's place on the screen.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ui/resource.h"

namespace {

// The window, once it is ready for a user (within 30 s), else null.
HWND FindDataConverter() {
  for (int nTry = 0; nTry < 600; ++nTry) {
    // The window exists before its initialisation has filled its controls; it shows after.
    HWND window = FindWindowA("#32770", "Data Converter");
    if (window && IsWindowVisible(window)) {
      // Answered once the window's thread is in its message loop, the initialisation over.
      SendMessageA(window, WM_NULL, 0, 0);
      return window;
    }
    Sleep(50);
  }
  return nullptr;
}

std::string ControlText(HWND window, int nId) {
  char szText[512] = {};
  SendMessageA(GetDlgItem(window, nId), WM_GETTEXT, sizeof szText,
               reinterpret_cast<LPARAM>(szText));
  return szText;
}

void SetControlText(HWND window, int nId, const char* szText) {
  SendMessageA(GetDlgItem(window, nId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(szText));
}

void Click(HWND window, int nId) {
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, nId)));
}

int Convert(HWND window, const char* szSource, const char* szDestination) {
  SetControlText(window, IDC_SOURCE_FOLDER, szSource);
  SetControlText(window, IDC_DESTINATION_FOLDER, szDestination);
  SetControlText(window, IDC_NETWORK_CODE, "XY");
  SetControlText(window, IDC_CHANNEL_ID, "HH");
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  Click(window, IDC_START);
  // Looking every 5 ms costs the window next to nothing and bounds the error of the time.
  while (ControlText(window, IDC_FILE_LABEL) != "Conversion completed!") {
    if (!IsWindow(window)) return 1;
    Sleep(5);
  }
  QueryPerformanceCounter(&end);
  RECT frame;
  GetWindowRect(window, &frame);
  std::printf("seconds=%.3f\ncount=%s\ngeometry=%ldx%ld+%ld+%ld\n",
              static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart,
              ControlText(window, IDC_COUNT_LABEL).c_str(), frame.right - frame.left,
              frame.bottom - frame.top, frame.left, frame.top);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool bConvert = argc == 4 && !std::strcmp(argv[1], "convert");
  const bool bExit = argc == 2 && !std::strcmp(argv[1], "exit");
  if (!bConvert && !bExit) {
    std::fprintf(stderr,
                 "usage: sismova-drive-window convert SOURCE DESTINATION | sismova-drive-window "
                 "exit\n");
    return 2;
  }
  const HWND window = FindDataConverter();
  if (!window) {
    std::fprintf(stderr, "sismova-drive-window: no \"Data Converter\" window appeared\n");
    return 1;
  }
  if (bExit) {
    Click(window, IDC_EXIT);
    return 0;
  }
  return Convert(window, argv[2], argv[3]);
}
