// A record target that keeps the serialised records in memory instead of writing them to files.
#pragma once

#include <cstdint>
#include <vector>

#include "conversion/mseed_record.h"
#include "conversion/steim1.h"

namespace sismova::testing {

class CollectingTarget : public RecordTarget {
 public:
  bool WriteRecord(ConversionWorkspace& workspace) override {
    SerializeRecord(workspace);
    const std::uint8_t* record = workspace.pRecordBuffer.get();
    length = workspace.recordFormat.length;
    bytes.insert(bytes.end(), record, record + length);
    return true;
  }
  std::size_t RecordCount() const { return bytes.size() / length; }
  const std::uint8_t* Record(std::size_t index) const { return bytes.data() + index * length; }
  // Word w of frame f of a record, read back little-endian.
  std::uint32_t Word(std::size_t index, int frame, int word) const {
    const std::uint8_t* at = Record(index) + 64 + (frame * 16 + word) * 4;
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
  }
  int SampleCount(std::size_t index) const { return Record(index)[30] | Record(index)[31] << 8; }

  std::vector<std::uint8_t> bytes;
  std::size_t length = kRecordSize;  // of the records written, the workspace's format's
};

}  // namespace sismova::testing
