/*
 * Makes a uniquely named folder when a TempDir is constructed, keeps its path as the object's only
 * state, and deletes the tree in the destructor. The free functions hold no state and take a path
 * or an open stream, so they work on folders made elsewhere too. An unreadable file gives empty
 * text, while the listing functions use the throwing iterators and so raise an exception for a
 * missing folder.
 */
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace sismova::testing {

namespace fs = std::filesystem;

namespace {

constexpr char kSeparator = static_cast<char>(fs::path::preferred_separator);

}  // namespace

TempDir::TempDir() {
  // A random name, tried again on the rare one taken already: test programs run side by side
  // (ctest -j, the sanitizer build) under the same temporary folder.
  static std::atomic<unsigned> nextNumber{0};
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        base / ("sismova-test-" + std::to_string(random()) + "-" + std::to_string(nextNumber++));
    std::error_code error;
    // For a folder that exists already, create_directory returns false without setting `error`,
    // which leads to another attempt. A real failure sets it and throws at once.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
    if (error)
      throw std::runtime_error("cannot create " + candidate.string() + ": " + error.message());
  }
  throw std::runtime_error("cannot find a free name for a temporary folder in " + base.string());
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the test program.
  fs::remove_all(path_, ignored);
}

std::string TempDir::operator/(const std::string& name) const {
  return path_ + kSeparator + name;
}

bool FileExists(const std::string& path) {
  std::error_code ignored;
  // symlink_status looks at the link itself and does not follow it, so a dangling link still
  // counts.
  return fs::exists(fs::symlink_status(path, ignored));
}

std::string ReadFileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string ReadAndClose(std::FILE* file) {
  std::string text;
  // The stream stands wherever its last write ended; without this the loop would read nothing of
  // what was written.
  std::rewind(file);
  char chunk[4096];
  while (std::size_t got = std::fread(chunk, 1, sizeof chunk, file)) text.append(chunk, got);
  std::fclose(file);
  return text;
}

std::vector<std::string> ListedNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string relative = fs::relative(entry.path(), folder).string();
    std::replace(relative.begin(), relative.end(), '/', kSeparator);
    files.push_back(relative);
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace sismova::testing
