#include "conversion/mseed_record.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "conversion/message_texts.h"
#include "mseed/record_packer.h"
#include "mseed/utc_time.h"
#include "platform/file_system.h"

namespace sismova {

namespace {

// "File cannot be opened!" for an output: the message names the recorder file, its detail the
// output and the system's reason.
bool ReportCannotOpen(MessageSink& sink, const ConversionWorkspace& workspace,
                      const std::string& path, const std::string& reason) {
  const std::string detail = path + ": " + reason + ".";
  sink.Show({kCannotBeOpenedText, MessageIcon::Warning, workspace.szFilePath, detail});
  return false;
}

// Whether snprintf's result `length` fitted a buffer of `size` bytes, terminator included.
bool Fits(int length, std::size_t size) {
  return length >= 0 && static_cast<std::size_t>(length) < size;
}

// Forms the day folder and the component's output path in the workspace's fixed buffers. A path
// that does not fit is reported and never cut into another path.
bool FormOutputPath(ConversionWorkspace& workspace, MessageSink& sink) {
  const char separator = platform::kPathSeparator;
  char szStem[kOutputStemSize];
  FormOutputStem(workspace, szStem, sizeof szStem);
  const int dayLength = static_cast<int>(std::strchr(szStem, separator) - szStem);
  if (!Fits(std::snprintf(workspace.szNewPath, sizeof workspace.szNewPath, "%s%c%.*s",
                          workspace.szDestination, separator, dayLength, szStem),
            sizeof workspace.szNewPath)) {
    return ReportCannotOpen(sink, workspace, std::string(workspace.szDestination) + separator,
                            "the day folder's path would be longer than 254 characters");
  }
  if (!Fits(std::snprintf(workspace.szOutputPath, sizeof workspace.szOutputPath, "%s%c%s.%s.mseed",
                          workspace.szDestination, separator, szStem, workspace.szChannel),
            sizeof workspace.szOutputPath)) {
    return ReportCannotOpen(sink, workspace, std::string(workspace.szNewPath) + separator,
                            "the output's path would be longer than 255 characters");
  }
  return true;
}

// The temporary path the component's output is written to, beside its final name in the day
// folder: tagged with the workspace's worker and the component letter.
bool FormPartPath(ConversionWorkspace& workspace, int component, MessageSink& sink) {
  char* partPath = workspace.partPaths[component];
  const int folderLength = std::snprintf(partPath, kOutputPathSize, "%s%c", workspace.szNewPath,
                                         platform::kPathSeparator);
  char tag[16];
  std::snprintf(tag, sizeof tag, "%u%c", static_cast<unsigned>(workspace.worker),
                kComponentLetters[component]);
  if (!Fits(folderLength, kOutputPathSize) ||
      !Fits(platform::FormTemporaryFileName(
                partPath + folderLength, kOutputPathSize - static_cast<std::size_t>(folderLength),
                tag),
            kOutputPathSize - static_cast<std::size_t>(folderLength))) {
    partPath[0] = '\0';
    return ReportCannotOpen(sink, workspace, std::string(workspace.szNewPath),
                            "a temporary output's path would be longer than 255 characters");
  }
  return true;
}

}  // namespace

std::size_t LongestOutputPathLength(std::size_t destinationLength, std::size_t networkLength,
                                    std::size_t channelIdLength) {
  // "<destination>/366/ABCDE_<network>_YYMMDD_HHMMSS.<channel id>Z.mseed"
  constexpr std::size_t kDayFolder = 1 + 3, kStation = 1 + 5, kStamp = 1 + 13, kExtension = 6;
  return destinationLength + kDayFolder + kStation + 1 + networkLength + kStamp + 1 +
         channelIdLength + 1 + kExtension;
}

int FormOutputStem(const ConversionWorkspace& workspace, char* szStem, std::size_t size) {
  return std::snprintf(
      szStem, size, "%03d%c%.*s_%.*s_%s", workspace.wDayOfYear, platform::kPathSeparator,
      static_cast<int>(Unpadded(workspace.szStationCode, kStationCodeLength).size()),
      workspace.szStationCode,
      static_cast<int>(Unpadded(workspace.szNetworkCode, kNetworkCodeLength).size()),
      workspace.szNetworkCode, workspace.szDateTimeStamp);
}

void SerializeRecord(ConversionWorkspace& workspace, std::uint8_t* out) {
  const EncoderState& record = workspace.encoder;
  workspace.wSequenceNumber =
      record.nRecordStart == 0 ? 1 : static_cast<std::int16_t>(workspace.wSequenceNumber + 1);
  // The channel id's first two characters (fewer when it is shorter), then the component letter.
  const char letter = kComponentLetters[workspace.bComponent % kComponentCount];
  std::size_t length = 0;
  while (length < kChannelIdLength && workspace.szChannelId[length]) {
    workspace.szChannel[length] = workspace.szChannelId[length];
    ++length;
  }
  workspace.szChannel[length] = letter;
  workspace.szChannel[length + 1] = '\0';
  const mseed::RecordCodes codes =
      mseed::MakeRecordCodes({workspace.szStationCode, sizeof workspace.szStationCode}, {},
                             {workspace.szChannel, sizeof workspace.szChannel},
                             {workspace.szNetworkCode, kNetworkCodeLength});
  // The record's start: the file's start time plus the offset of its first sample.
  const mseed::RecordStamp stamp{
      HeaderStartTicks(workspace) + SampleOffsetTicks(record.nRecordStart, workspace.nSampleRate),
      workspace.wSequenceNumber, record.wRecordSamples, workspace.nSampleRate};
  mseed::PackRecord(workspace.recordFormat, codes, stamp, workspace.frameTable.frames, out);
}

void SerializeRecord(ConversionWorkspace& workspace) {
  SerializeRecord(workspace, workspace.pRecordBuffer.get());
}

bool WriteRecord(ConversionWorkspace& workspace, MessageSink& sink) {
  // A component's first record starts the buffer afresh, whatever an abandoned one left in it.
  if (workspace.bFirstRecord) workspace.nBufferedRecords = 0;
  const std::size_t recordLength = workspace.recordFormat.length;
  SerializeRecord(workspace,
                  workspace.pOutputBuffer.get() +
                      static_cast<std::size_t>(workspace.nBufferedRecords) * recordLength);
  ++workspace.nBufferedRecords;

  // The folder is made and the file created by the component's first record only; the file then
  // stays open until the component's last. Were either removed while the component is written,
  // the next append fails as an open would, instead of writing records that no rename can save.
  const int component = workspace.bComponent % kComponentCount;
  const char* outputPath = workspace.outputPaths[component];
  const char* partPath = workspace.partPaths[component];
  platform::OutputFile& file = workspace.outputFile;
  if (workspace.bFirstRecord) {
    workspace.bFirstRecord = false;
    file.Discard();
    if (!FormOutputPath(workspace, sink)) return false;
    // Said of the day folder: the output inside would only add "No such file or directory".
    if (!platform::CreateFolder(workspace.szNewPath)) {
      return ReportCannotOpen(sink, workspace, workspace.szNewPath, platform::LastErrorText());
    }
    std::memcpy(workspace.outputPaths[component], workspace.szOutputPath,
                sizeof workspace.szOutputPath);
    if (!FormPartPath(workspace, component, sink)) return false;
    // A file of this name left by an ended process that had the same id is removed first: one
    // that cannot be removed is not ours to replace.
    if (!platform::RemoveFile(partPath) || !file.Create(partPath)) {
      return ReportCannotOpen(sink, workspace, outputPath, platform::LastErrorText());
    }
  }
  // The records are appended when the buffer is full and with the component's last record, so
  // that the file is whole when FinishOutput closes it.
  const EncoderState& record = workspace.encoder;
  const bool bLastRecord = record.nRecordStart + record.wRecordSamples >= workspace.nSampleCount;
  if (!bLastRecord && static_cast<std::size_t>(workspace.nBufferedRecords + 1) * recordLength <=
                          kOutputBufferSize) {
    return true;
  }
  if (!file.StillNamed()) {
    return ReportCannotOpen(sink, workspace, outputPath, platform::LastErrorText());
  }
  const std::size_t size = static_cast<std::size_t>(workspace.nBufferedRecords) * recordLength;
  workspace.nBufferedRecords = 0;
  // Said of the output the user knows, not of its temporary name.
  if (!file.Append(workspace.pOutputBuffer.get(), size)) {
    platform::ThrowLastFileError("Cannot write", outputPath);
  }
  return true;
}

void FinishOutput(ConversionWorkspace& workspace) {
  if (!workspace.outputFile.Close()) {
    platform::ThrowLastFileError("Cannot write",
                                 workspace.outputPaths[workspace.bComponent % kComponentCount]);
  }
}

}  // namespace sismova
