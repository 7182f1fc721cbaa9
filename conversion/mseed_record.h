// The day-of-year layout's records: each packed from the workspace's file and encoder, and the
// output file of each component.
#pragma once

#include "conversion/message_sink.h"
#include "conversion/workspace.h"

namespace sismova {

// Packs the record the encoder has filled (mseed::PackRecord) in the workspace's format: its first
// sample is encoder.nRecordStart, its sequence number 1 for a component's first record (at sample
// 0), else one more than the record before; the codes are the workspace's, the channel the channel
// id's first two characters and the component letter (kept in szChannel); the start time is
// nRecordStart samples at nSampleRate (>= 1) after the file's start time. Into pRecordBuffer, or
// the record's length of bytes at `out`.
void SerializeRecord(ConversionWorkspace& workspace);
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
