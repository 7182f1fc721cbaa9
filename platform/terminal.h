// Whether an output stream is an interactive terminal, for hosts that draw progress in place.
#pragma once

#include <cstdio>

namespace sismova::platform {

bool IsTerminal(std::FILE* stream);

}  // namespace sismova::platform
