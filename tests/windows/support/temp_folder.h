// A temporary folder on the Windows side (under the user's temp folder, inside the Wine prefix's
// drive C:), removed with everything in it at the end of its scope.
#pragma once

#include <string>
#include <vector>

namespace sismova::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's path, without a final backslash.
  const std::string& path() const { return path_; }
  // path() + "\" + name
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// The files below `folder`, as paths relative to it with "\" between names, sorted.
std::vector<std::string> FilesBelow(const std::string& folder);
// The whole content of the file at `path`; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

}  // namespace sismova::testing
