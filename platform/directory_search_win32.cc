#include <windows.h>

#include "platform/directory_search.h"

namespace sismova::platform {

namespace {

bool IsFolderLink(const WIN32_FIND_DATAA& data) {
  // Junctions and symbolic links to folders carry both bits; descending into them could loop.
  const DWORD bits = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  return (data.dwFileAttributes & bits) == bits;
}

void Fill(DirectoryEntry& entry, const WIN32_FIND_DATAA& data) {
  entry.name = data.cFileName;
  entry.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

DirectorySearch::~DirectorySearch() {
  Close();
}

bool DirectorySearch::Open(const std::string& folder) {
  Close();
  const std::string pattern = folder + "\\*.*";
  WIN32_FIND_DATAA data;
  HANDLE handle = FindFirstFileA(pattern.c_str(), &data);
  if (handle == INVALID_HANDLE_VALUE) return false;
  handle_ = handle;
  // The first entry comes with the handle; Next hands it out unless it is to be left out.
  hasPending_ = !IsFolderLink(data);
  if (hasPending_) Fill(pending_, data);
  return true;
}

bool DirectorySearch::Next(DirectoryEntry& entry) {
  if (!handle_) return false;
  if (hasPending_) {
    hasPending_ = false;
    entry = pending_;
    return true;
  }
  WIN32_FIND_DATAA data;
  while (FindNextFileA(static_cast<HANDLE>(handle_), &data)) {
    if (IsFolderLink(data)) continue;
    Fill(entry, data);
    return true;
  }
  Close();
  return false;
}

void DirectorySearch::Close() {
  if (handle_) FindClose(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  hasPending_ = false;
}

}  // namespace sismova::platform
