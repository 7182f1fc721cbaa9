// A run as its host is given it, once: the batch's configuration, where the outputs go, and the
// field tools asked for. Plain values that the jobs and the field tools read, whichever host
// fills them.
#pragma once

#include <string>

#include "batch/batch.h"

namespace sismova {

// Where the outputs go: the window's day-of-year folders, or an SDS archive of day files.
enum class Layout { kDayOfYear, kSds };

// What the field tools do to each file's outputs.
struct FieldToolsChoice {
  bool plot = false;    // a quick look of each recorder file beside its outputs
  bool verify = false;  // read every output back and check it
};

// The field tools a run asks for.
struct FieldToolsConfig {
  FieldToolsChoice choice;
  std::string reportPath;             // the batch's report; empty when none
  std::string availabilityPath = {};  // the streams' availability; empty when none
  std::string metricsPath = {};       // the quality metrics per stream and day; empty when none
};

struct RunConfig {
  BatchConfig batch;  // the folders, the codes, the station code, the jobs
  Layout layout = Layout::kDayOfYear;
  std::string location = {};  // the SDS layout's location code: 0 to 2 capitals or digits
  // The SDS layout's quick looks go here, never into the archive, which holds day files only.
  std::string plotFolder = {};
  // SDS: samples on archived data with other values are left out (and said) instead of refusing.
  bool trimOverlaps = false;
  // SDS: samples go only to streams the archive holds; a file that would start one is refused.
  bool fillOnly = false;
  // Everything read and planned, nothing written; what would be written is said.
  bool dryRun = false;
  FieldToolsConfig fieldTools = {};
};

}  // namespace sismova
