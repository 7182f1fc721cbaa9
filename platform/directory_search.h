// Lists the entries of one folder, in the order the file system gives them, with a POSIX backend
// (opendir/readdir) and a Win32 backend (FindFirstFileA/FindNextFileA) side by side
// (directory_search_posix.cc, directory_search_win32.cc).
#pragma once

#include <string>

namespace sismova::platform {

struct DirectoryEntry {
  std::string name;  // the entry's own name, without its folder
  bool isFolder = false;
};

// One enumeration of one folder. Symbolic links to folders (on Windows, folders that are reparse
// points, such as junctions) are left out of the listing altogether, so a walk built on it never
// follows one and never loops. Every other entry that is not a folder counts as a file: a link to
// a file, a link that leads nowhere, a device. "." and ".." are listed as the platform gives them.
class DirectorySearch {
 public:
  DirectorySearch() = default;
  ~DirectorySearch();
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  // Starts listing `folder`, used exactly as given. False when it cannot be listed: it is missing,
  // is not a folder, or may not be read. Nothing stays open then, and LastErrorText() (in
  // file_system.h) gives the system's reason until the next system call.
  bool Open(const std::string& folder);
  // The next entry. False at the end of the listing or when the next entry cannot be read; the
  // enumeration is closed then.
  bool Next(DirectoryEntry& entry);
  void Close();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
  bool hasPending_ = false;  // FindFirstFileA's entry, not yet handed out
  DirectoryEntry pending_;
#else
  void* dir_ = nullptr;  // DIR*
  std::string folder_;   // for the entries whose kind readdir does not give
#endif
};

}  // namespace sismova::platform
