#include "platform/file_system.h"

namespace sismova::platform {

void ThrowLastFileError(const char* verb, const char* path) {
  throw FileError(std::string(verb) + " " + path + ": " + LastErrorText() + ".", path);
}

}  // namespace sismova::platform
