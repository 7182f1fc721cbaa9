#include "platform/file_system.h"

#include <cstdio>

namespace sismova::platform {

std::string TemporaryFileName(const std::string& tag) {
  char process[24];
  std::snprintf(process, sizeof process, ".%lu-", CurrentProcessId());
  return process + tag + ".part";
}

void ThrowLastFileError(const char* verb, const char* path) {
  throw FileError(std::string(verb) + " " + path + ": " + LastErrorText() + ".", path);
}

}  // namespace sismova::platform
