// The recorder's data file: a 128-byte header followed by groups of three 24-bit samples.
//
//   offset  0  7 bytes  "HEADER1"
//   offset  8  5 bytes  station code; a space or a zero byte ends it early
//   offset 27  DDMMYY   start date, ASCII digits
//   offset 34  HHMMSS   start time, ASCII digits
//   offset 66  uint16   sample rate in samples per second, little-endian
//   offset 128 9 bytes per group: Z, N, E, each 24-bit offset binary, least significant first
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "conversion/sample_extremes.h"
#include "conversion/workspace.h"

namespace sismova {

// A recorder sample is 24-bit offset binary, little-endian: 0x800000 is zero.
inline constexpr std::int32_t kSampleOffset = 1 << 23;

// The sample whose three bytes start at `at`.
inline std::int32_t DecodeSample(const std::uint8_t* at) {
  return (at[0] | at[1] << 8 | at[2] << 16) - kSampleOffset;
}

// A sample of magnitude 8,388,607 or more is full scale: both ends of the recorder's 24-bit range
// (-8,388,608 and 8,388,607) and -8,388,607 too, where a converter that clips symmetrically stops.
inline constexpr std::int32_t kFullScale = 8'388'607;
inline constexpr bool IsFullScaleSample(std::int32_t sample) {
  return sample >= kFullScale || sample <= -kFullScale;
}

// Whether a stretch with these extremes holds a sample at full scale.
inline constexpr bool AnyFullScaleSample(const SampleExtremes& extremes) {
  return IsFullScaleSample(extremes.lowest) || IsFullScaleSample(extremes.highest);
}

// What ReadRecorderHeader found wrong with a recorder file.
enum class RecorderFileFault {
  kNone,
  kCannotOpen,       // missing, not a regular file, or not to be opened with exclusive access
  kTooLong,          // longer than the input buffer (whole-file reads only); nothing was read
  kTooShort,         // shorter than the header and one sample group
  kCannotRead,       // the read failed or came short
  kNotRecorderFile,  // it does not start with "HEADER1"
};

// How much of the file ReadRecorderHeader reads into the input buffer.
enum class RecorderFileExtent {
  kHeader,     // the 128-byte header, from a file of any length that holds one sample group
  kWholeFile,  // everything, from a file that fits the input buffer
};

struct RecorderFileRead {
  RecorderFileFault fault = RecorderFileFault::kNone;
  std::uint64_t length = 0;  // the file's length in bytes, once it is open
  std::string reason = {};   // kCannotOpen, kCannotRead: the system's reason, without a period
};

// Opens the file at `path` with exclusive access, reads its header or all of it into the input
// buffer, and checks the magic (CheckMagic). Looks in this order and stops at the first fault:
// open; with kWholeFile, too long; with kHeader, too short; the read; too short; the magic. The
// file is closed again on return. With kHeader the caller decides about a file too long to
// convert: its length is given.
RecorderFileRead ReadRecorderHeader(ConversionWorkspace& workspace, const char* path,
                                    RecorderFileExtent extent);

// True when the first seven bytes of the input buffer are "HEADER1" (case-sensitive).
// The caller makes sure the buffer holds at least seven bytes of the current file.
bool CheckMagic(const ConversionWorkspace& workspace);

// Sets the size fields (dwFileSize, nDataBytes, nSampleCount) for a recorder file of `length`
// bytes, at least a header's and at most kInputBufferSize: its samples are its whole groups.
void SetFileSizes(ConversionWorkspace& workspace, std::uint64_t length);

// Reads the header fields from the input buffer into the workspace. With `bUseStationCode`, the
// station code is the first five characters of `strStationCode` instead of the file's own.
// Digits are not validated: a non-digit counts the value of its low four bits.
void ParseHeader(ConversionWorkspace& workspace, bool bUseStationCode,
                 std::string_view strStationCode);

// Decodes samples `first` to `first` + `count` - 1 of `component` (0 = Z, 1 = N, 2 = E: the first,
// second or third 24-bit value of each sample group) from the input buffer into `samples`. The
// groups must lie within the file's nSampleCount.
void DecodeSamples(const ConversionWorkspace& workspace, std::uint8_t component, std::int32_t first,
                   std::int32_t count, std::int32_t* samples);

// The sample groups of the input buffer from a given group on, each read where it lies, for a pass
// that takes every sample once and needs no decoded copy: two loads a group, never reaching past
// it.
class SampleGroupReader {
 public:
  SampleGroupReader(const ConversionWorkspace& workspace, std::int32_t first)
      : groups_(workspace.pInputBuffer.get() + kRecorderHeaderSize +
                static_cast<std::size_t>(first) * kSampleGroupSize) {}
  // Z, N and E of group `first` + `index`.
  void Read(std::size_t index, std::int32_t (&samples)[3]) const {
    const std::uint8_t* group = groups_ + index * kSampleGroupSize;
    std::uint64_t zn;  // Z and N: the low six of the group's first eight bytes
    std::memcpy(&zn, group, sizeof zn);
    std::uint32_t e;  // E: the high three of the group's last four bytes
    std::memcpy(&e, group + 5, sizeof e);
    samples[0] = static_cast<std::int32_t>(zn & 0xFFFFFF) - kSampleOffset;
    samples[1] = static_cast<std::int32_t>(zn >> 24 & 0xFFFFFF) - kSampleOffset;
    samples[2] = static_cast<std::int32_t>(e >> 8) - kSampleOffset;
  }

 private:
  const std::uint8_t* groups_;
};

// The packed BCD byte of a two-character field: ((first & 0x0F) << 4) + (second & 0x0F).
std::uint8_t AsciiPairToBcd(char first, char second);
std::uint8_t BcdToDecimal(std::uint8_t bcd);

// Why the header that ParseHeader has just read cannot be taken, or an empty text when it can. The
// date and time must be six ASCII digits each and name a real time of day on a real date; with
// `bStationFromHeader`, the station code read from the file becomes part of file and folder names,
// so it must be 1 to 5 printable ASCII characters, none of / \ : * ? " < > |, and neither "." nor
// "..". The text names the field and its bytes as found, e.g. "date 29-13-05 is not a date".
std::string FindHeaderFault(const ConversionWorkspace& workspace, bool bStationFromHeader);

// `size` bytes as text, each byte that does not print as \xNN.
std::string PrintableBytes(const std::uint8_t* bytes, std::size_t size);

}  // namespace sismova
