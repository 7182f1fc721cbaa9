// sismova-pick-folder [START_FOLDER]: shows the folder picker, starting in START_FOLDER when one is
// given, and prints the folder chosen on a line of its own. Exit status 0 with the folder printed,
// 1 with nothing printed when the user cancels, 2 for bad usage or when the picker cannot be shown.
#include <cstdio>

#include "dirdialog/dirdialog.h"

int main(int argc, char** argv) {
  using sismova::dirdialog::CDirDialog;
  if (argc > 2) {
    std::fprintf(stderr, "usage: sismova-pick-folder [START_FOLDER]\n");
    return 2;
  }
  CDirDialog picker(argc == 2 ? argv[1] : nullptr, nullptr, nullptr);
  switch (picker.DoModal()) {
    case IDOK:
      std::printf("%s\n", sismova::dirdialog::g_strSelectedFolder.c_str());
      return 0;
    case IDCANCEL:
      return 1;
    default:
      std::fprintf(stderr, "The folder picker could not be shown (common dialog error 0x%lx)\n",
                   picker.lastError());
      return 2;
  }
}
