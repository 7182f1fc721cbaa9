// A temporary folder that is removed with everything in it at the end of its scope.
#pragma once

#include <string>
#include <vector>

namespace sismova::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool FileExists(const std::string& path);
std::string ReadFileText(const std::string& path);
// A folder's entries in the order the file system lists them (libstdc++ reads them with readdir).
std::vector<std::string> ListedNames(const std::string& folder);

}  // namespace sismova::testing
