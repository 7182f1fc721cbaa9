// The station most tests write records for: ABC, network XY, channel HH, starting 29 August 2005
// (day 241) at 09:26:15.
#pragma once

#include <cstring>

#include "conversion/workspace.h"

namespace sismova::testing {

inline void SetExampleStation(ConversionWorkspace& workspace) {
  std::strcpy(workspace.szStationCode, "ABC");
  std::memcpy(workspace.szNetworkCode, "XY", 2);
  std::strcpy(workspace.szChannelId, "HH");
  std::strcpy(workspace.szDateTimeStamp, "050829_092615");
  workspace.wYear = 2005;
  workspace.wDayOfYear = 241;
  workspace.bHour = 9;
  workspace.bStartMinute = 26;
  workspace.bStartSecond = 15;
}

}  // namespace sismova::testing
