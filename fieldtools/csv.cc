/*
 * Builds a CSV line by appending fields in order; CsvLineOf does it in one call.
 */
#include "fieldtools/csv.h"

namespace sismova::fieldtools {

CsvLine& CsvLine::Add(std::string_view field) {
  // A flag decides, since an empty first field leaves line_ empty.
  if (!first_) line_ += ',';
  first_ = false;
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    line_ += field;
    return *this;
  }
  line_ += '"';
  for (char c : field) {
    if (c == '"') line_ += '"';
    line_ += c;
  }
  line_ += '"';
  return *this;
}

std::string CsvLineOf(std::initializer_list<std::string_view> fields) {
  CsvLine line;
  for (std::string_view field : fields) line.Add(field);
  return std::move(line).End();
}

}  // namespace sismova::fieldtools
