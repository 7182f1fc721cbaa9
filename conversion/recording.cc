/*
 * Condenses the header fields, codes and sizes a workspace holds into its Recording, with the
 * start time turned into ticks so that the end follows by plain addition.
 */
#include "conversion/recording.h"

#include "conversion/workspace.h"
#include "mseed/utc_time.h"

namespace sismova {

std::int64_t HeaderStartTicks(const ConversionWorkspace& workspace) {
  return ToTicks({workspace.wYear, workspace.wDayOfYear, workspace.bHour, workspace.bStartMinute,
                  workspace.bStartSecond});
}

void FillRecording(ConversionWorkspace& workspace) {
  Recording& r = workspace.recording;
  // Assigned in place: codes this short stay within the strings' own storage, so loading a file
  // allocates nothing.
  r.station.assign(Unpadded(workspace.szStationCode, kStationCodeLength));
  r.network.assign(Unpadded(workspace.szNetworkCode, kNetworkCodeLength));
  r.channel.assign(workspace.szChannelId);
  r.sampleRate = workspace.nSampleRate;
  r.startTicks = HeaderStartTicks(workspace);
  r.samples = workspace.nSampleCount;
  // The last sample lies samples - 1 intervals after the first: 101 samples at 100 per second end
  // 10,000 ticks after the start. Without a positive rate there is no interval to add.
  r.endTicks = r.sampleRate > 0 ? r.startTicks + SampleOffsetTicks(r.samples - 1, r.sampleRate)
                                : r.startTicks;
  r.leftOutBytes = workspace.nDataBytes % static_cast<std::int32_t>(kSampleGroupSize);
  r.fullScaleKnown = false;
  for (bool& flag : r.fullScale) flag = false;
}

}  // namespace sismova
