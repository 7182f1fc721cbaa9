// A temporary folder that is removed with everything in it at the end of its scope, and helpers
// that read what a test left in it. The native and the Windows test programs share it: paths are
// joined with the system's own separator ("/", or "\" on Windows).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace sismova::testing {

class TempDir {
 public:
  // A new, empty folder under the system's temporary folder (TMPDIR on POSIX systems, the user's
  // temporary folder on Windows).
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder's path, without a final separator.
  const std::string& path() const { return path_; }
  // path(), the separator, name.
  std::string operator/(const std::string& name) const;

 private:
  std::string path_;
};

// Whether anything is at `path`, a link to nothing included.
bool FileExists(const std::string& path);
// The whole content of the file at `path`; empty when it cannot be read.
std::string ReadFileText(const std::string& path);
// All that `file` holds, read from its start; the file is closed then (a tmpfile() a run's
// output went to).
std::string ReadAndClose(std::FILE* file);
// A folder's entries in the order the file system lists them (libstdc++ reads them with readdir).
std::vector<std::string> ListedNames(const std::string& folder);
// The files below `folder`, as paths relative to it joined with the system's separator, sorted.
std::vector<std::string> FilesBelow(const std::string& folder);

}  // namespace sismova::testing
