/*
 * Creates an empty folder under the user's temporary path on construction and removes it on
 * destruction; the free functions list and read the files a test left.
 */
#include "tests/windows/support/temp_folder.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sismova::testing {

TempFolder::TempFolder() {
  static std::atomic<int> nextNumber{0};
  char szTemp[MAX_PATH];
  const DWORD dwLength = GetTempPathA(MAX_PATH, szTemp);
  if (dwLength == 0 || dwLength >= MAX_PATH) throw std::runtime_error("GetTempPathA failed");
  // The process id keeps programs running at once apart, and the counter keeps the folders of one
  // process apart: the second folder of process 420 ends in "sismova-test-420-1". GetTempPathA's
  // result already ends with a backslash.
  path_ = std::string(szTemp) + "sismova-test-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(nextNumber++);
  // Process ids are reused, so an earlier run may have left a folder of this name;
  // create_directories alone would keep its contents.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string relative = std::filesystem::relative(entry.path(), folder).string();
    std::replace(relative.begin(), relative.end(), '/', '\\');
    files.push_back(relative);
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace sismova::testing
