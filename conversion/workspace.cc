#include "conversion/workspace.h"

#include "conversion/mseed_record.h"

namespace sismova {

namespace {

template <typename T>
WorkspaceBuffer<T> AllocateZeroed(std::size_t count) {
  // calloc leaves untouched pages unmapped, so a batch of small files keeps a small footprint.
  return WorkspaceBuffer<T>(static_cast<T*>(std::calloc(count, sizeof(T))));
}

void ReportOutOfMemory(MessageSink& sink) {
  sink.Show({"Out of memory!", MessageIcon::Warning, {}});
}

}  // namespace

bool AllocateWorkspace(ConversionWorkspace& workspace, MessageSink& sink) {
  workspace.pInputBuffer = AllocateZeroed<std::uint8_t>(kInputBufferSize);
  if (!workspace.pInputBuffer) {
    ReportOutOfMemory(sink);
    return false;
  }
  workspace.pSamplesZ = AllocateZeroed<std::int32_t>(kMaxSamples);
  workspace.pSamplesN = AllocateZeroed<std::int32_t>(kMaxSamples);
  workspace.pSamplesE = AllocateZeroed<std::int32_t>(kMaxSamples);
  if (!workspace.pSamplesZ || !workspace.pSamplesN || !workspace.pSamplesE) {
    ReportOutOfMemory(sink);
    return false;
  }
  workspace.pRecordBuffer = AllocateZeroed<std::uint8_t>(kRecordSize);
  if (!workspace.pRecordBuffer) {
    ReportOutOfMemory(sink);
    return false;
  }
  InitRecordHeader(workspace.recordHeader);
  return true;
}

}  // namespace sismova
