// The buffers and values through which the conversion of one recorder file flows. One workspace
// is allocated once and reused for every file of every batch; converting a file allocates nothing.
// Each concurrent conversion needs a workspace of its own.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "conversion/codes.h"
#include "conversion/message_sink.h"
#include "conversion/recording.h"
#include "conversion/sample_observer.h"
#include "mseed/record_format.h"
#include "mseed/record_header.h"
#include "mseed/record_packer.h"
#include "platform/file_system.h"
#include "platform/memory.h"

namespace sismova {

// The recorder's samples and every record are little-endian, and so is every host the converter is
// built for: buffers are read and written with plain copies, without byte swapping.
static_assert(std::endian::native == std::endian::little,
              "the converter needs a little-endian host");

// The 128-byte header plus 1,200,000 groups of three 24-bit samples: the largest convertible file.
inline constexpr std::size_t kInputBufferSize = 10'800'128;
inline constexpr std::size_t kRecorderHeaderSize = 128;
inline constexpr std::size_t kSampleGroupSize = 9;
inline constexpr std::size_t kMaxSamples =
    (kInputBufferSize - kRecorderHeaderSize) / kSampleGroupSize;
// The smallest usable file: the header and one complete sample group.
inline constexpr std::size_t kMinRecorderFileSize = kRecorderHeaderSize + kSampleGroupSize;

// The length of a record of the window's format, the default one.
inline constexpr std::size_t kRecordSize = RecordFormat{}.length;
// Records wait in the workspace and are appended to their output this many at a time: a system
// call per record costs more than encoding the record. 32 take a 10-minute file's component whole.
inline constexpr std::size_t kOutputBufferRecords = 32;
inline constexpr std::size_t kOutputBufferSize = kOutputBufferRecords * kRecordSize;

// Text buffers, with room for the terminator.
inline constexpr std::size_t kFilePathSize = 256;     // 255 characters
inline constexpr std::size_t kDestinationSize = 260;  // 259 characters
inline constexpr std::size_t kNewPathSize = 255;      // 254 characters
inline constexpr std::size_t kOutputPathSize = 256;   // 255 characters

// The data section of the record being built: up to 127 frames of 16 words.
struct SteimFrameTable {
  SteimFrame frames[kMaxFrames];
};

// The record the encoder has filled: which of the component's samples its frames hold.
struct EncoderState {
  std::int32_t nRecordStart = 0;  // index of the record's first sample; 0 for a component's first
  std::int16_t wRecordSamples = 0;
};

// A buffer of the workspace: `size` bytes, zero-filled, in memory obtained from the system once
// (platform::LargeBlock: huge pages where there are any, so that touching it the first time costs
// a fault per 2 MB rather than per 4 KB). Released with the workspace.
class WorkspaceBuffer {
 public:
  // False when the system has no memory for it.
  bool Allocate(std::size_t size) {
    block_ = platform::LargeBlock::Allocate(size);
    data_ = block_.data();
    return static_cast<bool>(block_);
  }
  // This buffer as the bytes of `owner`'s block from `offset` on; the block stays owner's.
  void ShareOf(const WorkspaceBuffer& owner, std::size_t offset) { data_ = owner.get() + offset; }
  std::uint8_t* get() const { return data_; }

 private:
  platform::LargeBlock block_;
  std::uint8_t* data_ = nullptr;
};

struct ConversionWorkspace {
  // Zero-filled blocks, obtained once by AllocateWorkspace.
  WorkspaceBuffer pInputBuffer;   // kInputBufferSize bytes: the whole recorder file
  WorkspaceBuffer pRecordBuffer;  // kMaxRecordLength bytes: one serialised record
  // kOutputBufferSize bytes: the records of the current output not yet appended to its file. It
  // lies just before pInputBuffer in one block, within the first huge page that any file's input
  // touches, so that it costs no first-touch fault of its own.
  WorkspaceBuffer pOutputBuffer;

  // The file being converted; each field keeps the previous file's value until overwritten.
  char szFilePath[kFilePathSize] = {};
  std::uint32_t dwFileSize = 0;
  std::int32_t nDataBytes = 0;
  std::int32_t nSampleCount = 0;  // samples per component
  // The file's facts as one value, filled from the fields below once its header is checked
  // (FillRecording); its full-scale flags once its components are encoded.
  Recording recording;

  // Header fields of the file.
  char szStationCode[kStationCodeLength + 1] = {};
  std::int32_t nSampleRate = 0;  // samples per second
  std::uint8_t bYear = 0, bMonth = 0, bDay = 0;
  std::int16_t wYear = 0;
  std::int16_t wDayOfYear = 0;  // 1 = 1 January
  std::uint8_t bHour = 0, bStartMinute = 0, bStartSecond = 0;
  char szDateTimeStamp[256] = {};  // YYMMDD_HHMMSS

  std::uint8_t bComponent = 0;  // 0 = Z, 1 = N, 2 = E
  bool bFirstRecord = false;    // the next record written starts its output file afresh

  // Batch settings.
  char szDestination[kDestinationSize] = {};
  char szNetworkCode[kNetworkCodeLength + 1] = {' ', ' ', '\0'};  // padded with spaces
  char szChannelId[kChannelIdLength + 1] = {};  // channel code without its component letter

  // Encoder and record writer. The format is the batch's, or the day file's records join.
  RecordFormat recordFormat;
  SteimFrameTable frameTable = {};
  EncoderState encoder;
  std::int16_t wSequenceNumber = 0;  // of the record last stamped
  char szChannel[kChannelCodeLength + 1] = {};
  char szNewPath[kNewPathSize] = {};
  char szOutputPath[kOutputPathSize] = {};

  // The outputs of the file being converted, by component (0 = Z, 1 = N, 2 = E). Each is written
  // under its temporary path and renamed to its final path once all three are complete; an empty
  // temporary path has no file behind it. After a conversion the final paths name its outputs.
  char outputPaths[3][kOutputPathSize] = {};
  char partPaths[3][kOutputPathSize] = {};
  // The temporary file of the component being written, open from its first record to its last.
  platform::OutputFile outputFile;
  std::int32_t nBufferedRecords = 0;  // records waiting in pOutputBuffer
  // Sets this workspace's temporary names apart from those of the other workspaces of the process.
  std::uint32_t worker = 0;
  // Sees the samples of each file this workspace converts, when a field tool asks for them.
  SampleObserver* sampleObserver = nullptr;
};

// Allocates the buffers, zero-filled, and sets the record header's constant fields. Reports
// "Out of memory!" through `sink` and returns false when any block could not be obtained; blocks
// already obtained stay. A workspace whose allocation failed must not be used for a conversion.
bool AllocateWorkspace(ConversionWorkspace& workspace, MessageSink& sink);

}  // namespace sismova
