/*
 * Settles which recorder file of a batch keeps a set of output names. ReadRecordingIdentity
 * derives a folded stem and a sample count from a header, MayConvert weighs them against the
 * present holder, and Converted records the new holder. Holders and their paths change together
 * under one mutex, while file comparisons and messages run outside it. MayConvert reserves
 * nothing, so two files of one stem must not overlap between it and Converted.
 */
#include "batch/recording_claims.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "conversion/mseed_record.h"
#include "conversion/recorder_file.h"
#include "conversion/recording.h"
#include "conversion/workspace.h"
#include "platform/file_system.h"

namespace sismova {

void RecordingClaims::Clear() {
  std::lock_guard lock(mutex_);
  holders_.Clear();
  paths_ = {};
}

RecordingClaims::Claim RecordingClaims::MayConvert(const RecordingIdentity& identity,
                                                   const std::string& path, MessageSink& sink) {
  if (identity.stem.empty()) return {};
  std::int64_t samples = 0;
  std::string holder;
  {
    std::lock_guard lock(mutex_);
    const Holder* found = holders_.Find(identity.stem);
    if (!found) return {};
    // Both values are copied out under the lock, since another worker's Converted may change the
    // map and list once it is released.
    samples = found->samples;
    holder = paths_[found->path];
  }
  // Against a holder of 500 samples a file of 900 may convert; against one of 900 a file of 700 is
  // refused.
  if (identity.samples > samples) return {true, holder};
  // A tie reads both files, outside the lock because that is slow. If either cannot be read they
  // count as different, and the newcomer is refused.
  if (identity.samples == samples && SameRecording(holder, path)) return {};
  const char* text = identity.samples < samples ? kKeptByLongerText : kKeptByFirstText;
  sink.Show({text, MessageIcon::Warning, path, holder});
  return {false, holder};
}

void RecordingClaims::Converted(const RecordingIdentity& identity, const std::string& path,
                                const std::string& superseded, MessageSink& sink) {
  if (identity.stem.empty()) return;
  {
    std::lock_guard lock(mutex_);
    paths_.push_back(path);
    // The last index belongs to this path only because the append happened under the same lock.
    holders_.Set(identity.stem, {identity.samples, static_cast<std::uint32_t>(paths_.size() - 1)});
  }
  if (!superseded.empty()) {
    sink.Show({kReplacedByLongerText, MessageIcon::Warning, superseded, path});
  }
}

RecordingIdentity ReadRecordingIdentity(ConversionWorkspace& workspace, const std::string& path,
                                        const StationCodeChoice& station) {
  // c_str() would end at the NUL and name a different file.
  if (path.find('\0') != std::string::npos) return {};
  const RecorderFileRead read =
      ReadRecorderHeader(workspace, path.c_str(), RecorderFileExtent::kHeader);
  // The sizes ConvertFile refuses before it looks at the header.
  if (read.fault != RecorderFileFault::kNone || read.length > kInputBufferSize) return {};
  ParseHeader(workspace, station.bUseStationCode, station.strStationCode);
  if (!FindHeaderFault(workspace, !station.bUseStationCode).empty()) return {};
  // The recording as loading the whole file would fill it, from its header and length alone.
  SetFileSizes(workspace, read.length);
  FillRecording(workspace);
  return {FoldedOutputStem(workspace), workspace.recording.samples};
}

std::string ReadOutputStem(ConversionWorkspace& workspace, const std::string& path,
                           const StationCodeChoice& station) {
  return ReadRecordingIdentity(workspace, path, station).stem;
}

std::string FoldedOutputStem(const ConversionWorkspace& workspace) {
  char formed[kOutputStemSize];
  FormOutputStem(workspace, formed, sizeof formed);
  std::string stem = formed;
  // Where char is signed, bytes above 127 are negative, and tolower is undefined for those other
  // than EOF.
  for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return stem;
}

bool SameRecording(const std::string& pathA, const std::string& pathB) {
  platform::InputFile a, b;
  if (!a.Open(pathA.c_str()) || !b.Open(pathB.c_str())) return false;
  // A header, ten whole groups and part of an eleventh count as the header and ten groups; a file
  // shorter than the header counts whole.
  const auto compared = [](std::uint64_t length) {
    return length < kRecorderHeaderSize
               ? length
               : length - (length - kRecorderHeaderSize) % kSampleGroupSize;
  };
  const std::uint64_t length = compared(a.Length());
  if (length != compared(b.Length())) return false;
  // Rare (two files of one station and start): a modest buffer, read a stretch at a time.
  constexpr std::size_t kStretch = 1 << 20;
  std::vector<std::uint8_t> bytesA(kStretch), bytesB(kStretch);
  for (std::uint64_t offset = 0; offset < length; offset += kStretch) {
    // A length of 2,500,000 is read as 1,048,576 bytes twice, then 402,848.
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kStretch, length - offset));
    if (!a.ReadAt(offset, bytesA.data(), size) || !b.ReadAt(offset, bytesB.data(), size) ||
        !std::equal(bytesA.begin(), bytesA.begin() + static_cast<std::ptrdiff_t>(size),
                    bytesB.begin())) {
      return false;
    }
  }
  return true;
}

}  // namespace sismova
