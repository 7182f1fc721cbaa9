/*
 * Walks a folder tree once and turns it into a sorted map, so that two trees compare with plain
 * map equality whatever order the file system listed them in.
 */
#include "tests/support/snapshot.h"

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace sismova::testing {

std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = std::filesystem::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      tree[name + "/"] = "";
    } else {
      tree[name] = ReadFileText(entry.path().string());
    }
  }
  return tree;
}

}  // namespace sismova::testing
