/*
 * Fills one libmseed record header from the trace and format, points it at the samples and lets
 * msr_pack cut them into records, which a callback appends to the returned bytes. The sample
 * buffers stay owned by the vectors here, so they must outlive the packing and be detached before
 * the header is freed.
 */
#include "tests/support/libmseed_writer.h"

#include <libmseed.h>

#include <cstdio>
#include <vector>

namespace sismova::testing {

namespace {

void Append(char* record, int length, void* out) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(out);
  bytes->insert(bytes->end(), record, record + length);
}

}  // namespace

std::vector<std::uint8_t> PackWithLibmseed(const ForeignTrace& trace, const ForeignFormat& format) {
  std::vector<std::uint8_t> bytes;
  MSRecord* msr = msr_init(nullptr);
  if (!msr) return bytes;
  std::snprintf(msr->network, sizeof msr->network, "%s", trace.network.c_str());
  std::snprintf(msr->station, sizeof msr->station, "%s", trace.station.c_str());
  std::snprintf(msr->location, sizeof msr->location, "%s", trace.location.c_str());
  std::snprintf(msr->channel, sizeof msr->channel, "%s", trace.channel.c_str());
  msr->dataquality = 'D';
  msr->starttime = trace.startMicroseconds;
  msr->samprate = trace.rate;
  msr->reclen = format.recordLength;
  msr->encoding = static_cast<flag>(format.encoding);
  msr->byteorder = static_cast<flag>(format.byteOrder);
  // Both forms are built, and the encoding picks one: float32 takes 'f' samples, the others 32-bit
  // 'i' samples.
  std::vector<std::int32_t> ints = trace.samples;
  std::vector<float> floats(trace.samples.begin(), trace.samples.end());
  if (format.encoding == DE_FLOAT32) {
    msr->datasamples = floats.data();
    msr->sampletype = 'f';
  } else {
    msr->datasamples = ints.data();
    msr->sampletype = 'i';
  }
  msr->numsamples = static_cast<std::int64_t>(trace.samples.size());
  if (format.blockette1001) {
    blkt_1001_s b1001 = {};
    msr_addblockette(msr, reinterpret_cast<char*>(&b1001), sizeof b1001, 1001, 0);
  }
  std::int64_t packed = 0;
  // The 1 asks for a flush, so the last, partly filled record is packed too.
  const int records = msr_pack(msr, Append, &bytes, &packed, 1, 0);
  msr->datasamples = nullptr;  // ours, not libmseed's to free
  msr_free(&msr);
  // A partial result is dropped, so a caller gets all the samples or no bytes.
  if (records < 0 || packed != static_cast<std::int64_t>(trace.samples.size())) bytes.clear();
  return bytes;
}

}  // namespace sismova::testing
