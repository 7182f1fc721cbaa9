/*
 * Walks a buffer record by record with libmseed, copying out each record's header, raw bytes and
 * integer samples, while a trace group joins the records by time to count contiguous traces. A
 * parse failure ends the walk and keeps what was decoded before it; the other errors are noted and
 * the walk goes on. Log lines reach the stream through a global pointer, so a mutex lets one
 * decode run at a time.
 */
#include "tests/support/mseed_reader.h"

#include <libmseed.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

namespace sismova::testing {

namespace {

// The log callback receives only the message, so the stream to fill has to be found through
// `activeLog`; the mutex is held for as long as that pointer is set.
std::mutex logMutex;
std::vector<std::string>* activeLog = nullptr;

void CollectLog(char* message) {
  if (activeLog) activeLog->emplace_back(message);
}

}  // namespace

DecodedStream DecodeMseed(const std::vector<std::uint8_t>& bytes) {
  DecodedStream stream;
  std::lock_guard<std::mutex> lock(logMutex);
  activeLog = &stream.log;
  ms_loginit(CollectLog, nullptr, CollectLog, nullptr);

  MSTraceGroup* group = mst_initgroup(nullptr);
  MSRecord* msr = nullptr;
  std::vector<char> copy(bytes.begin(), bytes.end());
  std::size_t offset = 0;
  while (offset < copy.size()) {
    const int available = static_cast<int>(copy.size() - offset);
    // A record length of 0 has libmseed detect it, and the 1 has it unpack the samples. The same
    // `msr` is reused from call to call, so its fields are copied out before the next.
    int result = msr_parse(copy.data() + offset, available, &msr, 0, 1, 0);
    if (result != MS_NOERROR) {
      // A positive result is a hint of how many more bytes are needed, so the record is cut short;
      // a negative one is an error code.
      stream.error = result > 0
                         ? "truncated record at byte " + std::to_string(offset)
                         : std::string(ms_errorstr(result)) + " at byte " + std::to_string(offset);
      break;
    }
    DecodedRecord record;
    record.sequenceNumber = msr->sequence_number;
    record.network = msr->network;
    record.station = msr->station;
    record.location = msr->location;
    record.channel = msr->channel;
    record.quality = msr->dataquality;
    record.startTime = msr->starttime;
    record.sampleRate = msr->samprate;
    record.sampleCount = msr->samplecnt;
    record.encoding = static_cast<unsigned char>(msr->encoding);
    record.byteOrder = static_cast<unsigned char>(msr->byteorder);
    record.recordLength = msr->reclen;
    record.raw.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      bytes.begin() + static_cast<std::ptrdiff_t>(offset + msr->reclen));
    const auto* data = static_cast<const std::int32_t*>(msr->datasamples);
    if (msr->sampletype == 'i' && data) {
      stream.samples.insert(stream.samples.end(), data, data + msr->numsamples);
    } else if (msr->numsamples > 0) {
      stream.error = "unexpected sample type";
    }
    // Compares the samples unpacked with the count the header states.
    if (msr->numsamples != msr->samplecnt) {
      stream.error = "record " + std::to_string(record.sequenceNumber) + " decoded " +
                     std::to_string(msr->numsamples) + " of " + std::to_string(msr->samplecnt) +
                     " samples";
    }
    // Negative tolerances select libmseed's defaults for time and sample rate.
    mst_addmsrtogroup(group, msr, 0, -1.0, -1.0);
    // Only the times join records into traces. The samples the group copied are dropped, so it
    // never grows one block record by record (quadratic where realloc always moves, as under
    // ASan).
    for (MSTrace* trace = group->traces; trace; trace = trace->next) {
      std::free(trace->datasamples);
      trace->datasamples = nullptr;
      trace->numsamples = 0;
    }
    // Steps by the length of the record just parsed, so records of 512 and 4096 bytes may follow
    // each other.
    offset += static_cast<std::size_t>(msr->reclen);
    stream.records.push_back(std::move(record));
  }
  stream.traceCount = group->numtraces;
  msr_free(&msr);
  mst_freegroup(&group);
  // Cleared while the lock is still held, since it points into the local `stream`.
  activeLog = nullptr;
  return stream;
}

DecodedStream ReadMseedFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    DecodedStream stream;
    stream.error = "cannot open " + path;
    return stream;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
  return DecodeMseed(bytes);
}

std::int64_t HpTime(int year, int dayOfYear, int hour, int minute, int second, int microseconds) {
  return ms_time2hptime(year, dayOfYear, hour, minute, second, microseconds);
}

}  // namespace sismova::testing
