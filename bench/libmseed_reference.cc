/*
 * Packs integer samples into miniSEED records with libmseed, decodes such records back to samples,
 * and converts a whole recorder file to three miniSEED files. All packing passes through one
 * helper, which gives libmseed a handler to call with each finished record; the handler either
 * appends to memory or writes to an open file. The converter reads its input whole, takes start
 * time, station and rate from the header, splits the interleaved samples by component, then packs
 * one component after another. Its buffers are members, so a converter used again can reuse their
 * memory.
 */
#include "bench/libmseed_reference.h"

#include <libmseed.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace sismova::bench {

namespace {

constexpr int kRecordLength = 4096;
constexpr std::size_t kHeaderSize = 128;
// One sample of each of the three components, three bytes apiece.
constexpr std::size_t kGroupSize = 9;

void AppendRecord(char* record, int length, void* handlerData) {
  static_cast<RecordBytes*>(handlerData)->Append(record, static_cast<std::size_t>(length));
}

void WriteRecordToFile(char* record, int length, void* handlerData) {
  std::fwrite(record, 1, static_cast<std::size_t>(length), static_cast<std::FILE*>(handlerData));
}

// Packs with the settings our records carry: Steim-1, 4096 bytes, little-endian (byte order 0).
std::int64_t Pack(const std::int32_t* samples, std::size_t count, int year, int dayOfYear, int hour,
                  int minute, int second, double rate, const char* station, const char* channel,
                  void (*handler)(char*, int, void*), void* handlerData, int encoding = DE_STEIM1,
                  int byteOrder = 0) {
  MSRecord* msr = msr_init(nullptr);
  if (!msr) return -1;
  std::snprintf(msr->network, sizeof msr->network, "%s", "");
  std::snprintf(msr->station, sizeof msr->station, "%s", station);
  std::snprintf(msr->channel, sizeof msr->channel, "%s", channel);
  msr->dataquality = 'D';
  msr->starttime = ms_time2hptime(year, dayOfYear, hour, minute, second, 0);
  msr->samprate = rate;
  msr->reclen = kRecordLength;
  msr->encoding = static_cast<flag>(encoding);
  msr->byteorder = static_cast<flag>(byteOrder);
  // msr_pack reads the samples without changing them; the cast only satisfies its void*.
  msr->datasamples = const_cast<std::int32_t*>(samples);
  msr->numsamples = static_cast<std::int64_t>(count);
  msr->sampletype = 'i';
  std::int64_t packed = 0;
  // The flush argument 1 makes libmseed also emit the last, partly filled record; without it the
  // samples at the end would stay unpacked.
  const int records = msr_pack(msr, handler, handlerData, &packed, 1, 0);
  msr->datasamples = nullptr;  // not ours to free
  msr_free(&msr);
  return records < 0 ? -1 : packed;
}

int Digits(const std::uint8_t* at) {
  return (at[0] - '0') * 10 + (at[1] - '0');
}

// 29 August 2005 gives 212 + 29 = 241; in a leap year, dates from March on count one day more. The
// modulo maps months 1 to 12 to indexes 0 to 11 and keeps a month of 0 inside the table.
int DayOfYear(int year, int month, int day) {
  static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return kDaysBefore[(month + 11) % 12] + day + (leap && month > 2 ? 1 : 0);
}

}  // namespace

void RecordBytes::Append(const void* record, std::size_t size) {
  // The vector's size is the room available and `used` is the part that holds records, so readers
  // must stop at `used`. Growing to twice the need keeps reallocations rare.
  if (used + size > bytes.size()) bytes.resize((used + size) * 2);
  std::memcpy(bytes.data() + used, record, size);
  used += size;
}

std::int64_t PackWithLibmseed(const std::int32_t* samples, std::size_t count, RecordBytes& out) {
  return Pack(samples, count, 2005, 241, 9, 26, 15, 100.0, "ABC", "HHZ", AppendRecord, &out);
}

std::int64_t PackSteim2WithLibmseed(const std::int32_t* samples, std::size_t count,
                                    RecordBytes& out) {
  return Pack(samples, count, 2005, 241, 9, 26, 15, 100.0, "ABC", "HHZ", AppendRecord, &out,
              DE_STEIM2, 1);
}

bool DecodeWithLibmseed(const std::uint8_t* bytes, std::size_t size,
                        std::vector<std::int32_t>& samples) {
  samples.clear();
  std::vector<char> copy(bytes, bytes + size);
  MSRecord* msr = nullptr;
  bool ok = true;
  // Steps by the fixed record length, so every record must be 4096 bytes long. On failure the
  // samples of the records before it stay in the output.
  for (std::size_t offset = 0; offset < size && ok; offset += kRecordLength) {
    if (msr_parse(copy.data() + offset, static_cast<int>(size - offset), &msr, kRecordLength, 1,
                  0) != MS_NOERROR ||
        msr->sampletype != 'i' || msr->numsamples != msr->samplecnt) {
      ok = false;
      break;
    }
    const auto* data = static_cast<const std::int32_t*>(msr->datasamples);
    samples.insert(samples.end(), data, data + msr->numsamples);
  }
  msr_free(&msr);
  return ok;
}

bool LibmseedConverter::Convert(const char* inputPath, const std::string& destination) {
  std::FILE* in = std::fopen(inputPath, "rb");
  if (!in) return false;
  std::fseek(in, 0, SEEK_END);
  const long length = std::ftell(in);
  std::fseek(in, 0, SEEK_SET);
  if (length < static_cast<long>(kHeaderSize + kGroupSize)) {
    std::fclose(in);
    return false;
  }
  input_.resize(static_cast<std::size_t>(length));
  const bool read = std::fread(input_.data(), 1, input_.size(), in) == input_.size();
  std::fclose(in);
  if (!read || std::memcmp(input_.data(), "HEADER1", 7) != 0) return false;

  const std::uint8_t* header = input_.data();
  char station[6] = {};
  // Stops at the first space or zero, after five characters at most, so the sixth byte of the
  // array remains the terminator.
  for (int i = 0; i < 5 && header[8 + i] != ' ' && header[8 + i] != 0; ++i) {
    station[i] = static_cast<char>(header[8 + i]);
  }
  const int day = Digits(header + 27), month = Digits(header + 29), yy = Digits(header + 31);
  const int hour = Digits(header + 34), minute = Digits(header + 36), second = Digits(header + 38);
  // Two-digit years pivot at 70: 71 becomes 1971, 70 becomes 2070 and 05 becomes 2005.
  const int year = yy > 70 ? 1900 + yy : 2000 + yy;
  const int rate = header[66] | header[67] << 8;
  const int dayOfYear = DayOfYear(year, month, day);

  // The integer division drops an incomplete group at the end.
  const std::size_t count = (input_.size() - kHeaderSize) / kGroupSize;
  for (auto& component : components_) component.resize(count);
  const std::uint8_t* group = input_.data() + kHeaderSize;
  for (std::size_t i = 0; i < count; ++i, group += kGroupSize) {
    for (int c = 0; c < 3; ++c) {
      const std::uint8_t* b = group + 3 * c;
      // Samples are 24-bit little-endian with an offset of 8388608: bytes 00 00 80 give 0, and
      // three zero bytes give -8388608.
      components_[c][i] = (b[0] | b[1] << 8 | b[2] << 16) - (1 << 23);
    }
  }

  char folder[512];
  std::snprintf(folder, sizeof folder, "%s/%03d", destination.c_str(), dayOfYear);
  ::mkdir(folder, 0777);
  static constexpr const char* kChannels[3] = {"HHZ", "HHN", "HHE"};
  for (int c = 0; c < 3; ++c) {
    char path[640];
    std::snprintf(path, sizeof path, "%s/%s__%02d%02d%02d_%02d%02d%02d.%s.mseed", folder, station,
                  yy, month, day, hour, minute, second, kChannels[c]);
    std::FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    const std::int64_t packed = Pack(components_[c].data(), count, year, dayOfYear, hour, minute,
                                     second, rate, station, kChannels[c], WriteRecordToFile, out);
    // Closing comes first in the condition, so the file is closed even when fewer samples were
    // packed than given.
    if (std::fclose(out) != 0 || packed != static_cast<std::int64_t>(count)) return false;
  }
  return true;
}

}  // namespace sismova::bench
