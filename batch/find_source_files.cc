#include "batch/find_source_files.h"

#include "platform/directory_search.h"
#include "platform/file_system.h"

namespace sismova {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool IsRecorderFileName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? name : name.substr(dot + 1);
  // Only the first three characters count: "R12abc" is as good as "R12".
  return extension.size() >= 3 && (extension[0] == 'r' || extension[0] == 'R') &&
         IsDigit(extension[1]) && IsDigit(extension[2]);
}

void FindSourceFiles(SourceFileList& list, const std::string& folder, bool includeSubfolders,
                     SearchObserver* observer) {
  platform::DirectorySearch search;
  if (!search.Open(folder)) {
    if (observer) observer->FolderNotListed(folder, platform::LastErrorText());
    return;
  }
  platform::DirectoryEntry entry;
  while (search.Next(entry)) {
    if (observer && observer->StopRequested()) return;
    // Skips "." and "..", and with them every hidden file and folder.
    if (entry.name.empty() || entry.name[0] == '.') continue;
    const std::string path = folder + platform::kPathSeparator + entry.name;
    if (entry.isFolder) {
      // The subtree goes in here, before the folder's next entry.
      if (includeSubfolders) FindSourceFiles(list, path, includeSubfolders, observer);
    } else if (IsRecorderFileName(entry.name)) {
      list.push_back(path);
      if (observer) observer->FileFound(list.size());
    }
  }
}

}  // namespace sismova
