#include <unistd.h>

#include "platform/terminal.h"

namespace sismova::platform {

bool IsTerminal(std::FILE* stream) {
  return ::isatty(::fileno(stream)) == 1;
}

}  // namespace sismova::platform
