// The search for the recorder files of a batch.
#pragma once

#include <string>
#include <vector>

namespace sismova {

// The full paths of the recorder files of a batch, in the order they are converted.
using SourceFileList = std::vector<std::string>;

// Appends to `list` the path of every file in `folder` whose extension (the name after its last
// ".", or the whole name when it has none) starts with "r" or "R" and two decimal digits. Entries
// whose names start with "." are skipped. With `includeSubfolders`, each subfolder is searched the
// same way at the place where it is listed, so the list is a depth-first pre-order in the file
// system's own listing order; nothing is sorted. Links to folders are not followed.
//
// Paths are `folder`, the platform's separator and the entry name, joined by plain concatenation:
// the folder text is used exactly as given, so "dir/" gives "dir//x.r01". A folder that cannot be
// listed adds nothing, and nothing is reported: the caller sees only how many paths were appended.
// No file is opened.
void FindSourceFiles(SourceFileList& list, const std::string& folder, bool includeSubfolders);

// Whether a file of this name is taken into a batch, by the extension rule above.
bool IsRecorderFileName(const std::string& name);

}  // namespace sismova
