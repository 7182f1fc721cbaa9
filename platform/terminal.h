// The terminal a host draws its progress on: whether a stream is one, and how wide it is.
#pragma once

#include <cstddef>
#include <cstdio>

namespace sismova::platform {

bool IsTerminal(std::FILE* stream);

// The number of columns of the terminal (POSIX) or console window (Windows) that `stream` writes
// to, asked anew on every call so that a resize shows at the next one. 0 when `stream` is no
// terminal or the system does not say.
std::size_t TerminalColumns(std::FILE* stream);

}  // namespace sismova::platform
