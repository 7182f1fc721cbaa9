// The facts of one recording, read once from the workspace's header fields and settings when its
// file is loaded, and handed as one value to everything that needs them (the archive, the field
// tools, the batch's order), so that none of them works a fact out again from the header fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "conversion/codes.h"

namespace sismova {

struct ConversionWorkspace;

struct Recording {
  // The station and network without their padding; the channel as given, without its component
  // letter, e.g. "HH".
  std::string station;
  std::string network;
  std::string channel;
  std::int32_t sampleRate = 0;  // samples per second
  std::int64_t startTicks = 0;  // first sample, ticks of 0.0001 s since 1970
  std::int64_t endTicks = 0;    // last sample
  std::int64_t samples = 0;     // per component
  // Bytes of an incomplete last sample group (a copy cut short), left out of the conversion.
  std::int64_t leftOutBytes = 0;
  // Once the three components are encoded: whether each (Z, N, E) has a sample at full scale
  // (IsFullScaleSample), seen as it was decoded, so that the field tools look for full-scale
  // samples only in a component that has some.
  bool fullScaleKnown = false;
  bool fullScale[kComponentCount] = {};

  // The channel code of `component` (0 = Z, 1 = N, 2 = E): the channel and its letter.
  std::string ChannelOf(std::size_t component) const {
    return channel + kComponentLetters[component % kComponentCount];
  }
};

// Ticks since 1970 of the start that the header fields of `workspace` give.
std::int64_t HeaderStartTicks(const ConversionWorkspace& workspace);

// Fills workspace.recording from the header fields, the codes and the sizes of the file the
// workspace holds; the full-scale flags are unknown until its components are encoded.
void FillRecording(ConversionWorkspace& workspace);

}  // namespace sismova
