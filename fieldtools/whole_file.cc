/*
 * Puts text on disk through a sibling file and a rename, hands any failure back as text, and tests
 * how a path ends.
 */
#include "fieldtools/whole_file.h"

#include <cctype>
#include <cstdint>

#include "platform/file_system.h"

namespace sismova::fieldtools {

std::string WriteWholeFile(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".part";
  platform::OutputFile file;
  if (!file.Create(temporary.c_str())) return platform::LastErrorText();
  if (!file.Append(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) ||
      !file.Close()) {
    // Read before the clean-up, whose own system calls could replace the last error.
    const std::string reason = platform::LastErrorText();
    file.Discard();
    platform::RemoveFile(temporary.c_str());
    return reason;
  }
  try {
    platform::RenameOver(temporary.c_str(), path.c_str());
  } catch (const platform::FileError& error) {
    platform::RemoveFile(temporary.c_str());
    return error.reason();
  }
  return {};
}

bool HasExtension(std::string_view path, std::string_view extension) {
  // Also keeps the subtraction below from wrapping: "a.json" against ".json" gives 6 - 5 = 1,
  // where the compared part starts.
  if (path.size() <= extension.size()) return false;
  const std::string_view end = path.substr(path.size() - extension.size());
  for (std::size_t i = 0; i < extension.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(end[i])) != extension[i]) return false;
  }
  return true;
}

}  // namespace sismova::fieldtools
