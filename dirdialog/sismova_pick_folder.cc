// sismova-pick-folder [START_FOLDER | --version]: shows the folder picker and prints the folder
// chosen.
#include <iostream>

#include "dirdialog/pick_folder.h"

int main(int argc, char** argv) {
  return sismova::dirdialog::PickFolder({argv + 1, argv + argc}, std::cout, std::cerr);
}
