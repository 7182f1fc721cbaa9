// The ids of the main window's controls that the batch logic uses, its private step message and
// its step timer. The window's template uses the same values.
#pragma once

namespace sismova {

namespace control {
inline constexpr int kSourceFolder = 1000;  // edit
inline constexpr int kStart = 1002;         // button
inline constexpr int kStop = 1003;          // button
inline constexpr int kProgress = 1004;      // progress bar
inline constexpr int kCountLabel = 1005;
inline constexpr int kFileLabel = 1006;
inline constexpr int kDestinationFolder = 1007;  // edit
inline constexpr int kUseStationCode = 1010;     // check box
inline constexpr int kStationCode = 1011;        // edit
inline constexpr int kNetworkCode = 1012;        // edit
inline constexpr int kChannelId = 1013;          // edit
}  // namespace control

// Posted by the window to itself, both parameters 0: one message converts one file.
inline constexpr unsigned WM_CONVERT_NEXT = 1100;

// One-shot timer that posts the next WM_CONVERT_NEXT, giving the window its message loop between
// two files.
inline constexpr unsigned kStepTimerId = 1;
inline constexpr unsigned kStepTimerPeriodMs = 10;

}  // namespace sismova
