// The search for the recorder files of a batch.
#pragma once

#include <cstddef>
#include <string>

#include "batch/source_file_list.h"

namespace sismova {

// What a host may follow of a search, on the search's own thread.
class SearchObserver {
 public:
  virtual ~SearchObserver() = default;
  // A recorder file was appended; the list holds `nFound` paths now.
  virtual void FileFound(std::size_t nFound) = 0;
  // `folder` cannot be listed; `reason` is the system's text for why.
  virtual void FolderNotListed(const std::string& folder, const std::string& reason) = 0;
  // Asked before each entry; true ends the whole search there.
  virtual bool StopRequested() = 0;
};

// Appends to `list` the path of every file in `folder` whose extension (the name after its last
// ".", or the whole name when it has none) starts with "r" or "R" and two decimal digits. Entries
// whose names start with "." are skipped. With `includeSubfolders`, each subfolder is searched the
// same way at the place where it is listed, so the list is a depth-first pre-order in the file
// system's own listing order; nothing is sorted. Links to folders are not followed.
//
// Paths are `folder`, the platform's separator and the entry name, joined by plain concatenation:
// the folder text is used exactly as given, so "dir/" gives "dir//x.r01". A folder that cannot be
// listed adds nothing; only `observer`, when given, hears of it. No file is opened.
void FindSourceFiles(SourceFileList& list, const std::string& folder, bool includeSubfolders,
                     SearchObserver* observer = nullptr);

// Whether a file of this name is taken into a batch, by the extension rule above.
bool IsRecorderFileName(const std::string& name);

}  // namespace sismova
