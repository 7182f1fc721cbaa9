// Lines of RFC 4180 CSV, as the batch report and the availability write them: fields separated by
// commas, each quoted when it holds a comma, a quote or a line break (its quotes doubled), every
// line ended by CR LF.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace sismova::fieldtools {

class CsvLine {
 public:
  CsvLine& Add(std::string_view field);
  // The line with its CR LF.
  std::string End() && { return std::move(line_) + "\r\n"; }

 private:
  std::string line_;
  bool first_ = true;
};

// A whole line of `fields`, ended by CR LF.
std::string CsvLineOf(std::initializer_list<std::string_view> fields);

}  // namespace sismova::fieldtools
