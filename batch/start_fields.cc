/*
 * Checks the fields a batch starts from, words the refusals and counts, and stores the settings in
 * the workspace. CheckStartFields shows one message at the first fault and returns false; it
 * judges the texts alone, while CheckDestinationFolder asks the file system. StoreBatchSettings
 * checks nothing and cuts what does not fit its buffers, so it counts on CheckStartFields having
 * passed.
 */
#include "batch/start_fields.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "conversion/mseed_record.h"
#include "platform/file_system.h"

namespace sismova {

namespace {

bool HasSeparator(const std::string& text) {
  // A bare name such as "out" fails this test even if a folder of that name exists.
  return text.find(platform::kPathSeparator) != std::string::npos;
}

// Whether the folder text fits the 260-character buffers, terminator included.
bool FitsFolderBuffer(const std::string& text) {
  // The strict comparison leaves room for the terminator: 259 characters fit, 260 do not.
  return text.size() < kDestinationSize;
}

// Taking the array by reference keeps its size in the type; through a pointer, sizeof would give
// the pointer's size.
void CopyFolderText(char (&target)[kDestinationSize], const std::string& text) {
  std::snprintf(target, sizeof target, "%s", text.c_str());
}

}  // namespace

// Null means the code is accepted; otherwise the result is the text to show.
const char* StationCodeRefusal(std::string_view stationCode) {
  switch (FindCodeFault(stationCode, kStationCodeLength)) {
    case CodeFault::kNone:
      return nullptr;
    case CodeFault::kEmpty:
      return "The Station code cannot be empty!";
    case CodeFault::kTooLong:
      return "The Station code cannot be longer than 5 characters!";
    case CodeFault::kLowerCase:
    case CodeFault::kOtherCharacter:
      break;
  }
  return kStationCharactersText;
}

bool CheckDestinationFolder(const std::string& destination, MessageSink& sink) {
  // A missing path and a path to a plain file are refused alike.
  if (platform::QueryPathKind(destination.c_str()) == platform::PathKind::Folder) return true;
  sink.Show({"The destination path is not an existing folder.", MessageIcon::Error, {}});
  return false;
}

std::string FilesFoundText(std::int32_t fileCount) {
  char text[64];
  std::snprintf(text, sizeof text, "%d file(s) found!", static_cast<int>(fileCount));
  return text;
}

std::string FilesConvertedText(std::int32_t converted, std::int32_t fileCount) {
  // Two counts of at most 11 characters, 22 fixed characters and the terminator take 45 of the 64.
  char text[64];
  std::snprintf(text, sizeof text, "%d of %d file(s) converted", static_cast<int>(converted),
                static_cast<int>(fileCount));
  return text;
}

bool CheckStartFields(const StartFields& fields, MessageSink& sink,
                      const std::string* stationCode) {
  // Returning false lets a check show its message and end CheckStartFields in one statement.
  auto refuse = [&sink](const char* text, MessageIcon icon) {
    sink.Show({text, icon, {}});
    return false;
  };
  if (fields.source.empty()) return refuse("The source path is empty.", MessageIcon::Error);
  if (fields.destination.empty()) {
    return refuse("The destination path is empty.", MessageIcon::Error);
  }
  if (!HasSeparator(fields.source)) {
    return refuse("The source path is invalid.", MessageIcon::Error);
  }
  if (!HasSeparator(fields.destination)) {
    return refuse("The destination path is invalid.", MessageIcon::Error);
  }
  // A longer text would be cut into another folder's name.
  if (!FitsFolderBuffer(fields.source)) {
    return refuse("The source path is too long.", MessageIcon::Error);
  }
  if (!FitsFolderBuffer(fields.destination)) {
    return refuse("The destination path is too long.", MessageIcon::Error);
  }
  if (fields.networkCode.empty()) {
    return refuse("The Network code cannot be emtpy!", MessageIcon::Warning);
  }
  if (fields.channelId.empty()) {
    return refuse("The Channel Identifier cannot be emtpy!", MessageIcon::Warning);
  }
  // Both fields are two characters wide in every record; a longer code is refused, not cut.
  const CodeFault networkFault = FindCodeFault(fields.networkCode, kNetworkCodeLength);
  // Both faults are found before either is reported, so a channel identifier that is too long is
  // told ahead of a wrong character in the network code.
  const CodeFault channelFault = FindCodeFault(fields.channelId, kChannelIdLength);
  if (networkFault == CodeFault::kTooLong) {
    return refuse("The Network code cannot be longer than 2 characters!", MessageIcon::Warning);
  }
  if (channelFault == CodeFault::kTooLong) {
    return refuse("The Channel Identifier cannot be longer than 2 characters!",
                  MessageIcon::Warning);
  }
  // Each code becomes part of every record's header and every output's path: what SEED and the
  // SDS layout hold, on every host, so no separator, drive colon or wildcard can reach a name.
  if (networkFault != CodeFault::kNone) {
    return refuse(kNetworkCharactersText, MessageIcon::Warning);
  }
  if (channelFault != CodeFault::kNone) {
    return refuse(kChannelCharactersText, MessageIcon::Warning);
  }
  // A null pointer skips the station check; an empty string does not.
  if (stationCode) {
    if (const char* refusal = StationCodeRefusal(*stationCode)) {
      return refuse(refusal, MessageIcon::Warning);
    }
  }
  // Refused here rather than failing every file of the batch.
  if (LongestOutputPathLength(fields.destination.size(), fields.networkCode.size(),
                              fields.channelId.size()) >= kOutputPathSize) {
    // The folder fits its own buffer by now, but the codes and file name added to it can still
    // bring a path to kOutputPathSize.
    return refuse("The destination path is too long.", MessageIcon::Error);
  }
  return true;
}

void StoreBatchSettings(ConversionWorkspace& workspace, const std::string& destination,
                        const std::string& networkCode, const std::string& channelId) {
  CopyFolderText(workspace.szDestination, destination);
  // The network code is padded to two characters, "X" becoming "X" and a space, while the channel
  // identifier is stored unpadded.
  std::snprintf(workspace.szNetworkCode, sizeof workspace.szNetworkCode, "%-2s",
                networkCode.c_str());
  std::snprintf(workspace.szChannelId, sizeof workspace.szChannelId, "%s", channelId.c_str());
}

}  // namespace sismova
