// Start's checks of the fields a batch takes, and the settings it stores from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "batch/batch_events.h"
#include "conversion/message_sink.h"
#include "conversion/workspace.h"

namespace sismova {

// The texts Start takes from the window (the two folder edits, the network code and the channel
// identifier), read once.
struct StartFields {
  std::string source;
  std::string destination;
  std::string networkCode;
  std::string channelId;
};

// The count label's texts: "%d file(s) found!" after the search, "%d of %d file(s) converted" at
// a batch's end.
std::string FilesFoundText(std::int32_t fileCount);
std::string FilesConvertedText(std::int32_t converted, std::int32_t fileCount);

// Start's checks, in this order, the first failure shown through `sink`:
//   "The source path is empty." / "The destination path is empty." (error icon)
//   "The source path is invalid." / "The destination path is invalid." when the text holds no
//     path separator (error icon)
//   "The source path is too long." / "The destination path is too long." beyond 259 characters
//     (error icon)
//   "The Network code cannot be emtpy!" / "The Channel Identifier cannot be emtpy!" (warning)
//   "The Network code cannot be longer than 2 characters!" /
//     "The Channel Identifier cannot be longer than 2 characters!" (warning)
//   kNetworkCharactersText / kChannelCharactersText (warning) for any other character than the
//     upper-case letters and digits a code holds (FindCodeFault)
//   the station code's refusal (StationCodeRefusal, warning) when `stationCode` is given (Use
//     Station Code)
//   "The destination path is too long." (error icon) when the longest output path under it
//     (LongestOutputPathLength) would not fit 255 characters
// True when all pass.
bool CheckStartFields(const StartFields& fields, MessageSink& sink,
                      const std::string* stationCode = nullptr);

// Start's refusals of a code holding what SEED and the SDS layout cannot: a lower-case letter or
// any character but an ASCII letter or digit. Each names the field.
inline constexpr const char* kNetworkCharactersText =
    "The Network code can only hold capital letters and digits!";
inline constexpr const char* kChannelCharactersText =
    "The Channel Identifier can only hold capital letters and digits!";
inline constexpr const char* kStationCharactersText =
    "The Station code can only hold capital letters and digits!";

// Why a typed station code cannot be used, or null when it can: "The Station code cannot be
// empty!", "The Station code cannot be longer than 5 characters!" (the header's field is five
// characters wide; a longer code is refused, not cut), or kStationCharactersText.
const char* StationCodeRefusal(std::string_view stationCode);

// The window's last check at Start, after CheckStartFields: "The destination path is not an
// existing folder." (error icon) unless `destination` names one. Refused here once rather than
// failing every file of the batch, since the batch creates only the day folders below it.
bool CheckDestinationFolder(const std::string& destination, MessageSink& sink);

// Stores the settings Start takes from the window in `workspace`: the destination folder, the
// network code padded with spaces and the channel identifier. The texts must have passed Start's
// checks.
void StoreBatchSettings(ConversionWorkspace& workspace, const std::string& destination,
                        const std::string& networkCode, const std::string& channelId);

}  // namespace sismova
