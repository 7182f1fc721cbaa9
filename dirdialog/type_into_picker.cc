// sismova-type-into-picker TEXT: types TEXT into the path edit of the folder picker that another
// program shows, one character after the other, as a user would; for the picker's screenshot.
// Exit status 1 when no picker shows within ten seconds.
#include <windows.h>

#include <cstdio>

#include "dirdialog/dirdialog.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sismova-type-into-picker TEXT\n");
    return 2;
  }
  HWND edit = nullptr;
  for (int tries = 0; tries < 100 && !edit; ++tries) {
    edit = GetDlgItem(FindWindowA("#32770", "Select Folder"), sismova::dirdialog::kPathEditId);
    if (!edit) Sleep(100);
  }
  if (!edit) {
    std::fprintf(stderr, "sismova-type-into-picker: no folder picker showed\n");
    return 1;
  }
  // Sent, not posted: each character has been handled, completion included, when the call returns.
  for (const char* c = argv[1]; *c; ++c) {
    SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(*c), 1);
  }
  return 0;
}
