// A batch in time order: by the start time in each recorder file's header, whatever order the
// search found the files in. The archive layout converts so, that day files grow at their end and
// a day is done once the batch has passed it; so does the day-of-year layout when the quality
// metrics count each day's samples as they pass.
#pragma once

#include "batch/find_source_files.h"
#include "conversion/workspace.h"

namespace sismova {

// Sorts `files` by header start time, ties by path. Reads each file's 128-byte header through
// `workspace`'s input buffer (and header fields), which the next conversion overwrites. A file
// whose header cannot be read or lacks the recorder magic goes last, by path: its conversion then
// reports it as usual.
void SortByStartTime(SourceFileList& files, ConversionWorkspace& workspace);

}  // namespace sismova
