// The ids of the main window's controls that the batch logic uses, its private step message and
// its step timer. The ids are the window's own, from its resource header.
#pragma once

#include "ui/resource.h"

namespace sismova {

namespace control {
inline constexpr int kSourceFolder = IDC_SOURCE_FOLDER;            // edit
inline constexpr int kStart = IDC_START;                           // button
inline constexpr int kStop = IDC_STOP;                             // button
inline constexpr int kProgress = IDC_PROGRESS;                     // progress bar
inline constexpr int kCountLabel = IDC_COUNT_LABEL;                // static text
inline constexpr int kFileLabel = IDC_FILE_LABEL;                  // static text
inline constexpr int kDestinationFolder = IDC_DESTINATION_FOLDER;  // edit
inline constexpr int kUseStationCode = IDC_USE_STATION_CODE;       // check box
inline constexpr int kStationCode = IDC_STATION_CODE;              // edit
inline constexpr int kNetworkCode = IDC_NETWORK_CODE;              // edit
inline constexpr int kChannelId = IDC_CHANNEL_ID;                  // edit
}  // namespace control

// Posted by the window to itself, both parameters 0: one message converts one file.
inline constexpr unsigned WM_CONVERT_NEXT = 1100;

// One-shot timer that posts the next WM_CONVERT_NEXT, giving the window its message loop between
// two files.
inline constexpr unsigned kStepTimerId = 1;
inline constexpr unsigned kStepTimerPeriodMs = 10;

}  // namespace sismova
