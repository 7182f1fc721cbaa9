/*
 * Holds what both backends share: the temporary name's format and the throw that carries the
 * system's last error.
 */
#include "platform/file_system.h"

#include <cstdio>

namespace sismova::platform {

int FormTemporaryFileName(char* name, std::size_t size, const char* tag) {
  return std::snprintf(name, size, ".%lu-%s.part", CurrentProcessId(), tag);
}

void ThrowLastFileError(const char* verb, const char* path) {
  throw FileError(verb, path, LastErrorText());
}

}  // namespace sismova::platform
