// The order in which the archive layout converts a batch: by the start time in each recorder
// file's header, so that day files grow at their end and a day is done once the batch has passed
// it, whatever order the search found the files in.
#pragma once

#include "batch/find_source_files.h"
#include "conversion/workspace.h"

namespace sismova::archive {

// Sorts `files` by header start time, ties by path. Reads each file's 128-byte header through
// `workspace`'s input buffer (and header fields), which the next conversion overwrites. A file
// whose header cannot be read or lacks the recorder magic goes last, by path: its conversion then
// reports it as usual.
void SortByStartTime(SourceFileList& files, ConversionWorkspace& workspace);

}  // namespace sismova::archive
