// The conversion of one recorder file into its three MiniSEED files (Z, N, E).
#pragma once

#include <cstdint>
#include <string_view>

#include "conversion/message_sink.h"
#include "conversion/workspace.h"

namespace sismova {

enum ConvertResult : std::uint8_t {
  kConverted = 0,         // all three output files written
  kCannotOpen = 1,        // "File cannot be opened!": missing, locked, unreadable, path too long
  kInvalidFormat = 3,     // "Invalid Format!": not a usable recorder file; nothing written
  kOutputNotWritten = 4,  // "File cannot be opened!" for an output file; the conversion ended there
};

// The station code to use instead of the one each file records, when bUseStationCode is set.
struct StationCodeChoice {
  bool bUseStationCode = false;
  std::string_view strStationCode;
};

// Copies `path` into szFilePath. False, leaving szFilePath unchanged, when it does not fit.
bool SetFilePath(ConversionWorkspace& workspace, std::string_view path);

// Converts the file named by szFilePath: reads it whole with exclusive access, checks it, and
// writes its three output files under szDestination. Reports its failures through `sink` with the
// file concerned as the subject. The workspace must be allocated. Throws platform::FileError when
// an old output file cannot be deleted or a write fails.
ConvertResult ConvertFile(ConversionWorkspace& workspace, MessageSink& sink,
                          const StationCodeChoice& station = {});

// The part of ConvertFile after loading: header, samples, and the three components. Expects the
// file image in pInputBuffer and the size fields set. Returns kConverted, kInvalidFormat or
// kOutputNotWritten.
ConvertResult ConvertLoadedFile(ConversionWorkspace& workspace, MessageSink& sink,
                                const StationCodeChoice& station = {});

}  // namespace sismova
