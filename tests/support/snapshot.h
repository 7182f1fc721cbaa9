// A folder tree as a value, to compare trees before and after, or two trees written apart.
#pragma once

#include <map>
#include <string>

namespace sismova::testing {

// Every file and folder below `root`, by relative path (folders end with "/", with an empty
// value), with the bytes of each file.
std::map<std::string, std::string> Snapshot(const std::string& root);

}  // namespace sismova::testing
