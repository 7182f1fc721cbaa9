// MiniSEED records: the 64-byte header (SEED fixed section and blockette 1000), the 4096-byte
// little-endian serialisation of a record, and the output file of each component.
#pragma once

#include "conversion/message_sink.h"
#include "conversion/workspace.h"

namespace sismova {

// Sets the fields that are the same in every record: quality "D", location, rate multiplier 1,
// one blockette, data at byte 64, blockette 1000 at 48 (Steim-1, little-endian, 2^12 bytes).
void InitRecordHeader(RecordHeaderTemplate& header);

// Stamps a record header's start time, `start` in ticks since 1970: year, day of year, hour,
// minute, second and ticks, the binary ones in `order`.
void StampRecordStart(std::uint8_t* header, std::int64_t start, ByteOrder order);

// Stamps the per-record fields for the record whose first sample is encoder.nRecordStart: the
// sequence number (1 for a component's first record, at sample 0, else one more than the record
// before), station, channel, network, sample rate factor, sample count (wRecordSamples), and the
// start time, nRecordStart samples at nSampleRate (>= 1) after the file's start time, carried
// through seconds, minutes, hours, days and years.
void FillRecordHeader(ConversionWorkspace& workspace);

// Stamps the header (FillRecordHeader) and serialises it and the frame table into pRecordBuffer.
void SerializeRecord(ConversionWorkspace& workspace);
// The same into the kRecordSize bytes at `out`.
void SerializeRecord(ConversionWorkspace& workspace, std::uint8_t* out);

// Room for any output stem, terminator included: a day of up to six characters, the separator,
// the codes with their two underscores, and the stamp.
inline constexpr std::size_t kOutputStemSize =
    6 + 1 + 5 + 1 + kNetworkCodeLength + 1 + sizeof ConversionWorkspace::szDateTimeStamp;

// The length of the longest output path a batch can form under a destination of
// `destinationLength` characters, with a network code and a channel identifier of these lengths:
// the day folder (three digits) and a station code of five characters, the most a header holds.
std::size_t LongestOutputPathLength(std::size_t destinationLength, std::size_t networkLength,
                                    std::size_t channelIdLength);

// The names of the current file's outputs below the destination, without their extension:
// "<day of year, %03d><separator><station>_<network>_<YYMMDD_HHMMSS>", codes without padding. Each
// component's file adds ".<channel>.mseed". Returns the length as snprintf does.
int FormOutputStem(const ConversionWorkspace& workspace, char* szStem, std::size_t size);

// Serialises the record into pOutputBuffer, for the temporary file of its component's output,
// <destination>/<day of year>/<station>_<network>_<YYMMDD_HHMMSS>.<channel>.mseed. The first record
// of a component (bFirstRecord) forms the paths (outputPaths, partPaths), creates the day folder
// and creates the temporary file afresh, which stays open in outputFile for the later records
// until FinishOutput. The records waiting are appended to the file when kOutputBufferRecords of
// them are, and with the component's last record (the one that reaches nSampleCount), so that the
// file is whole by then; an append fails as an open would when the file has lost its name. The
// final name is left alone: ConvertLoadedFile renames the three temporary files over their final
// names once all are complete. Returns true when the record was taken; false after reporting
// "File cannot be opened!" (its detail the output path and the system's reason) when the file
// cannot be created or has gone, or a path does not fit. Throws platform::FileError, naming the
// final path, when a write fails.
bool WriteRecord(ConversionWorkspace& workspace, MessageSink& sink);

// Closes the output file of the component whose records WriteRecord has written, once its last
// record is in. Throws platform::FileError, naming the final path, when the system reports at the
// close that what was written could not be kept.
void FinishOutput(ConversionWorkspace& workspace);

}  // namespace sismova
