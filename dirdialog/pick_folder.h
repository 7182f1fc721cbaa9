// The work of sismova-pick-folder, the program that demonstrates the folder picker.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace sismova::dirdialog {

// Shows the folder picker, starting in the folder that the one argument names when there is one,
// and prints the folder chosen on `out`, on a line of its own. Returns the exit status: 0 with the
// folder printed; 1 with nothing printed when the user cancels; 2 with a message on `err` for more
// than one argument or when the picker cannot be shown. "--version" alone prints the program's name
// and version on `out` instead, and returns 0.
int PickFolder(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace sismova::dirdialog
