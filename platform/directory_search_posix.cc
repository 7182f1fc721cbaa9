#include <dirent.h>
#include <sys/stat.h>

#include "platform/directory_search.h"

namespace sismova::platform {

namespace {

enum class EntryKind { File, Folder, FolderLink };

EntryKind KindOfLink(const std::string& path) {
  struct stat target;
  // A link that leads nowhere is still a name in the folder: it counts as a file, and the attempt
  // to read it reports it.
  if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) return EntryKind::FolderLink;
  return EntryKind::File;
}

EntryKind KindOf(const std::string& folder, const dirent& entry) {
  const std::string path = folder + "/" + entry.d_name;
  switch (entry.d_type) {
    case DT_DIR:
      return EntryKind::Folder;
    case DT_LNK:
      return KindOfLink(path);
    case DT_UNKNOWN:
      break;  // some file systems do not say: ask the entry itself
    default:
      return EntryKind::File;
  }
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return EntryKind::File;
  if (S_ISLNK(info.st_mode)) return KindOfLink(path);
  return S_ISDIR(info.st_mode) ? EntryKind::Folder : EntryKind::File;
}

}  // namespace

DirectorySearch::~DirectorySearch() {
  Close();
}

bool DirectorySearch::Open(const std::string& folder) {
  Close();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  dir_ = dir;
  folder_ = folder;
  return true;
}

bool DirectorySearch::Next(DirectoryEntry& entry) {
  if (!dir_) return false;
  while (const dirent* found = ::readdir(static_cast<DIR*>(dir_))) {
    EntryKind kind = KindOf(folder_, *found);
    if (kind == EntryKind::FolderLink) continue;
    entry.name = found->d_name;
    entry.isFolder = kind == EntryKind::Folder;
    return true;
  }
  Close();
  return false;
}

void DirectorySearch::Close() {
  if (dir_) ::closedir(static_cast<DIR*>(dir_));
  dir_ = nullptr;
}

}  // namespace sismova::platform
