// Files the field tools write whole or not at all, so that no reader ever sees half of one.
#pragma once

#include <string>
#include <string_view>

namespace sismova::fieldtools {

// Writes `text` into "<path>.part" and renames it over `path`. Returns an empty text, or the
// system's reason when it could not (nothing is left behind then).
std::string WriteWholeFile(const std::string& path, const std::string& text);

// Whether `path` ends in `extension` (given in lower case, with its dot) in any letter case, after
// a name: ".json" alone is no file name.
bool HasExtension(std::string_view path, std::string_view extension);

}  // namespace sismova::fieldtools
