/*
 * Obtains the workspace's memory as two blocks, output and input sharing the first, and reports
 * through the sink if either fails.
 */
#include "conversion/workspace.h"

#include "conversion/message_texts.h"

namespace sismova {

namespace {

void ReportOutOfMemory(MessageSink& sink) {
  sink.Show({kOutOfMemoryText, MessageIcon::Warning, {}});
}

}  // namespace

bool AllocateWorkspace(ConversionWorkspace& workspace, MessageSink& sink) {
  if (!workspace.pOutputBuffer.Allocate(kOutputBufferSize + kInputBufferSize) ||
      !workspace.pRecordBuffer.Allocate(kMaxRecordLength)) {
    ReportOutOfMemory(sink);
    return false;
  }
  // Must follow the allocation, since ShareOf copies the block's current address; input starts 32
  // records of 4096 bytes in, at byte 131072.
  workspace.pInputBuffer.ShareOf(workspace.pOutputBuffer, kOutputBufferSize);
  return true;
}

}  // namespace sismova
