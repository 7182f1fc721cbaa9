#include <io.h>

#include "platform/terminal.h"

namespace sismova::platform {

bool IsTerminal(std::FILE* stream) {
  return _isatty(_fileno(stream)) != 0;
}

}  // namespace sismova::platform
