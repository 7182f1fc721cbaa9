// MiniSEED records: the 64-byte header (SEED fixed section and blockette 1000), the 4096-byte
// little-endian serialisation of a record, and the output file of each component.
#pragma once

#include "conversion/steim1.h"
#include "conversion/workspace.h"
#include "platform/message_sink.h"

namespace sismova {

// Sets the fields that are the same in every record: quality "D", location, rate multiplier 1,
// one blockette, data at byte 64, blockette 1000 at 48 (Steim-1, little-endian, 2^12 bytes).
void InitRecordHeader(RecordHeaderTemplate& header);

// Stamps the per-record fields for the record the encoder is starting: the next sequence number,
// station, channel, network, sample rate factor, and the start time, qwRecordOffsetTicks after the
// file's start time, carried through seconds, minutes, hours, days and years.
void FillRecordHeader(ConversionWorkspace& workspace);

// Serialises the header (with wRecordSamples) and the frame table into pRecordBuffer.
void SerializeRecord(ConversionWorkspace& workspace);

// Serialises the record and appends it to its component's output file,
// <destination>/<day of year>/<station>_<network>_<YYMMDD_HHMMSS>.<channel>.mseed. The first record
// of a component (bFirstRecord) forms the path, creates the day folder and replaces an existing
// file of that name; later records append to that file and fail to open when it has gone.
// Returns 1 when the record was appended; 0 after reporting "File cannot be opened!" when the
// output file cannot be opened or its path does not fit. Throws platform::FileError when an old
// file cannot be deleted or a write fails.
int WriteRecord(ConversionWorkspace& workspace, platform::MessageSink& sink);

// The record target that writes each record to its output file.
class OutputFileTarget : public RecordTarget {
 public:
  explicit OutputFileTarget(platform::MessageSink& sink) : sink_(sink) {}
  bool WriteRecord(ConversionWorkspace& workspace) override {
    return sismova::WriteRecord(workspace, sink_) == 1;
  }

 private:
  platform::MessageSink& sink_;
};

}  // namespace sismova
