/*
 * Maps the command line onto one modal run of the folder dialog, and the dialog's result onto an
 * exit status. All output goes to the two streams passed in.
 */
#include "dirdialog/pick_folder.h"

#include "dirdialog/dirdialog.h"

namespace sismova::dirdialog {

int PickFolder(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  if (arguments.size() == 1 && arguments.front() == "--version") {
    out << "sismova-pick-folder " SISMOVA_VERSION "\n";
    return 0;
  }
  if (arguments.size() > 1) {
    err << "usage: sismova-pick-folder [START_FOLDER]\n";
    return 2;
  }
  CDirDialog picker(arguments.empty() ? nullptr : arguments.front().c_str(), nullptr, nullptr);
  switch (picker.DoModal()) {
    case IDOK:
      out << g_strSelectedFolder << '\n';
      return 0;
    case IDCANCEL:
      return 1;
    default:
      // The code is printed in hexadecimal; std::dec then puts the caller's stream back to
      // decimal.
      err << "The folder picker could not be shown (common dialog error 0x" << std::hex
          << picker.LastError() << std::dec << ")\n";
      return 2;
  }
}

}  // namespace sismova::dirdialog
