// The codes and station most tests write records for: network XY, channel HH, and station ABC
// starting 29 August 2005 (day 241) at 09:26:15.
#pragma once

#include <cstdio>
#include <cstring>

#include "conversion/workspace.h"

namespace sismova::testing {

// A batch's codes as Start stores them: the network code padded with spaces to two characters.
inline void SetCodes(ConversionWorkspace& workspace, const char* network, const char* channel) {
  std::snprintf(workspace.szNetworkCode, sizeof workspace.szNetworkCode, "%-2s", network);
  std::snprintf(workspace.szChannelId, sizeof workspace.szChannelId, "%s", channel);
}

// Network XY, channel HH.
inline void SetExampleCodes(ConversionWorkspace& workspace) {
  SetCodes(workspace, "XY", "HH");
}

inline void SetExampleStation(ConversionWorkspace& workspace) {
  SetExampleCodes(workspace);
  std::strcpy(workspace.szStationCode, "ABC");
  std::strcpy(workspace.szDateTimeStamp, "050829_092615");
  workspace.wYear = 2005;
  workspace.wDayOfYear = 241;
  workspace.bHour = 9;
  workspace.bStartMinute = 26;
  workspace.bStartSecond = 15;
}

}  // namespace sismova::testing
