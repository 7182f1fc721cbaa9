/*
 * Packs records with libmseed into SDS archives in a temporary folder, scans them and compares the
 * result with figures worked out separately from libmseed's own reading of the same files. The
 * fixture writes the day files and keeps the sound ones' paths apart from the damaged one's, since
 * the expected figures may come from sound files alone. The scan goes the program's way: list the
 * archive, scan each stream, assemble the quality. Further tests take the day-file names, the
 * choice of files for a day range, the whole program with its output files, and its command line.
 */
#include "quality/archive_scan.h"

#include <gtest/gtest.h>
#include <libmseed.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "cli/console_output.h"
#include "quality/quality_options.h"
#include "quality/quality_run.h"
#include "tests/support/mseed_reader.h"
#include "tests/support/temp_dir.h"

namespace sismova::quality {
namespace {

using testing::HpTime;

// Microseconds in a UTC day, 86,400 s of 10^6 each. Times here count from 1970 in microseconds, so
// dividing one by kDay gives its day number and multiplying back gives that day's midnight.
constexpr std::int64_t kDay = 86'400'000'000;

// Records as another tool writes them: packed by libmseed, with the state-of-health fields each
// asks for.
struct Flags {
  // The scan reads bit 0x20 of `io` as a locked clock and bit 0x80 of `dataQuality` as a suspect
  // time tag.
  std::uint8_t io = 0, dataQuality = 0;
  std::int32_t timeCorrection = 0;  // applied already (activity bit 1), so the start stands
  int timingQuality = -1;           // blockette 1001's; -1 for none
};

// One unbroken run of samples at one rate. Pack cuts it into as many records as its length and
// encoding need, and gives each of them the same flags, so a flag meant for a single record needs
// a piece that fits in one.
struct Piece {
  std::int64_t start = 0;  // microseconds since 1970
  double rate = 10;
  std::vector<std::int32_t> samples;
  int recordLength = 512;
  int encoding = DE_STEIM2;
  // 1 packs big-endian records, 0 little-endian ones.
  int byteOrder = 1;
  Flags flags;
};

// The default arguments repeat Piece's own initialisers and have to change with them, or the same
// piece would differ by how it was made.
Piece PieceOf(std::int64_t start, double rate, std::vector<std::int32_t> samples,
              int recordLength = 512, int encoding = DE_STEIM2, int byteOrder = 1,
              Flags flags = {}) {
  return {start, rate, std::move(samples), recordLength, encoding, byteOrder, flags};
}

// The record handler msr_pack calls for each record it finishes. `out` is the pointer given to
// msr_pack beside it, and the bytes are copied at once because the record buffer belongs to
// libmseed.
void AppendRecord(char* record, int length, void* out) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(out);
  bytes->insert(bytes->end(), record, record + length);
}

std::vector<std::uint8_t> Pack(const std::string& network, const std::string& station,
                               const std::string& channel, const Piece& piece) {
  std::vector<std::uint8_t> bytes;
  MSRecord* msr = msr_init(nullptr);
  std::snprintf(msr->network, sizeof msr->network, "%s", network.c_str());
  std::snprintf(msr->station, sizeof msr->station, "%s", station.c_str());
  std::snprintf(msr->channel, sizeof msr->channel, "%s", channel.c_str());
  msr->dataquality = 'D';
  msr->starttime = piece.start;
  msr->samprate = piece.rate;
  msr->reclen = piece.recordLength;
  msr->encoding = static_cast<flag>(piece.encoding);
  msr->byteorder = static_cast<flag>(piece.byteOrder);
  // libmseed takes a pointer to samples it may write to, so it gets a copy and the const piece
  // stays as it is.
  std::vector<std::int32_t> samples = piece.samples;
  msr->datasamples = samples.data();
  msr->sampletype = 'i';
  msr->numsamples = static_cast<std::int64_t>(samples.size());
  // msr_free releases this header with free(), so it has to come from the C allocator; calloc also
  // leaves the fields not set below at zero.
  msr->fsdh = static_cast<fsdh_s*>(std::calloc(1, sizeof(fsdh_s)));
  msr->fsdh->io_flags = piece.flags.io;
  msr->fsdh->dq_flags = piece.flags.dataQuality;
  msr->fsdh->time_correct = piece.flags.timeCorrection;
  // Activity bit 1 says the correction is already in the start time. Without it a SEED reader
  // would add the correction, in units of 0.0001 s: the fixture's 25 would move that record by 2.5
  // ms and break its junction with the one before.
  msr->fsdh->act_flags = piece.flags.timeCorrection != 0 ? 0x02 : 0;
  // 0 is a valid timing quality, so a negative value has to stand for a record without the
  // blockette.
  if (piece.flags.timingQuality >= 0) {
    blkt_1001_s b1001 = {};
    b1001.timing_qual = static_cast<std::uint8_t>(piece.flags.timingQuality);
    msr_addblockette(msr, reinterpret_cast<char*>(&b1001), sizeof b1001, 1001, 0);
  }
  std::int64_t packed = 0;
  // The flush argument, 1, also writes the last, partly filled record; with 0 the samples left
  // over at the end would stay unpacked and the count below would fall short.
  msr_pack(msr, AppendRecord, &bytes, &packed, 1, 0);
  // The samples belong to the vector. msr_free would call free() on them, so the pointer is taken
  // back first.
  msr->datasamples = nullptr;
  msr_free(&msr);
  EXPECT_EQ(packed, static_cast<std::int64_t>(piece.samples.size()));
  return bytes;
}

// Repeatable pseudo-random samples: the same seed gives the same values. The shift leaves a 24-bit
// number, never negative, so the remainder is 0 to spread - 1 and the result is centred on zero:
// -450 to 449 by default, which also fits 16-bit records. With seed 1 the first state is
// 1,015,568,748, shifted 3,967,065, remainder 765, sample 315.
std::vector<std::int32_t> Noise(std::size_t count, std::uint32_t seed, std::int32_t spread = 900) {
  std::vector<std::int32_t> samples(count);
  std::uint32_t state = seed;
  for (auto& s : samples) {
    state = state * 1664525u + 1013904223u;
    s = static_cast<std::int32_t>(state >> 8) % spread - spread / 2;
  }
  return samples;
}

// Day files written into an SDS archive folder.
struct Archive {
  testing::TempDir dir;

  // Writes one day file where ListArchive looks for it and returns its path. Folder and name are
  // built from the same codes and year because the listing passes over a file whose name disagrees
  // with its folders. The location is left empty, hence the two dots in a row.
  std::string Put(const std::string& network, const std::string& station,
                  const std::string& channel, int year, int dayOfYear,
                  const std::vector<std::uint8_t>& bytes) const {
    char name[64];
    // The day of the year needs its three digits, 60 as 060: ParseDayFileName refuses shorter
    // forms.
    std::snprintf(name, sizeof name, "%s.%s..%s.D.%d.%03d", network.c_str(), station.c_str(),
                  channel.c_str(), year, dayOfYear);
    const std::string folder = dir.path() + "/" + std::to_string(year) + "/" + network + "/" +
                               station + "/" + channel + ".D";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name;
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before its path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
};

// Puts records one after another as a day file holds them. The order given is the file order,
// which the scan's record numbers and byte offsets follow.
std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// What a stream-day should read, worked out from libmseed's reading of the day files alone.
struct Expected {
  // `gaps` and `overlaps` are counts; the others are microseconds.
  std::int64_t covered = 0, gaps = 0, maxGap = 0, overlaps = 0, maxOverlap = 0;
  std::vector<std::int32_t> samples;
  fieldtools::DayHealth health;
};

// Reads every listed day file with libmseed and works out each stream-day's figures: libmseed's
// trace list joins the records into segments (within half a sample period, its default), and
// between segments in order of start a later start than the latest end so far is a gap (on the
// day it starts), an earlier one an overlap (on the day the later segment starts).
std::map<std::pair<std::string, std::int64_t>, Expected> ExpectedOf(
    const std::vector<std::string>& files) {
  std::map<std::pair<std::string, std::int64_t>, Expected> expected;
  MSTraceList* traces = mstl_init(nullptr);
  for (const std::string& path : files) {
    const testing::DecodedStream read = testing::ReadMseedFile(path);
    EXPECT_EQ(read.error, "") << path;
    // The index in read.samples of the current record's first sample: the samples of a file's
    // records lie there end to end.
    std::size_t at = 0;
    for (const testing::DecodedRecord& r : read.records) {
      const std::string name = r.network + "." + r.station + "." + r.location + "." + r.channel;
      const auto rate = static_cast<std::int64_t>(r.sampleRate);
      for (std::int64_t i = 0; i < r.sampleCount; ++i) {
        // A sample belongs to the day its own time falls on, not its record's. Of the 200 samples
        // at 10 sps from 23:59:50, numbers 0 to 99 go to day 60 and number 100, at midnight, is
        // the first of day 61.
        const std::int64_t t = r.startTime + i * 1'000'000 / rate;
        expected[{name, t / kDay}].samples.push_back(
            read.samples[at + static_cast<std::size_t>(i)]);
      }
      // Stepped on before the unpacking below, whose failure skips the rest of the loop body;
      // otherwise the next record would be matched with this one's samples.
      at += static_cast<std::size_t>(r.sampleCount);
      // The flags, as libmseed reads them.
      MSRecord* msr = nullptr;
      // Unpacks the header and blockettes only (data flag 0), as the samples were decoded above.
      // The cast is there because msr_unpack takes a pointer to non-const bytes.
      if (msr_unpack(reinterpret_cast<char*>(const_cast<std::uint8_t*>(r.raw.data())),
                     static_cast<int>(r.raw.size()), &msr, 0, 0) != MS_NOERROR) {
        ADD_FAILURE() << path << ": libmseed cannot unpack a record";
        continue;
      }
      // Flags go whole to the day of the record's first sample, even when the record runs past
      // midnight.
      fieldtools::DayHealth& h = expected[{name, r.startTime / kDay}].health;
      h.clockLocked += (msr->fsdh->io_flags & 0x20) != 0;
      h.suspectTimeTag += (msr->fsdh->dq_flags & 0x80) != 0;
      h.timingCorrection += msr->fsdh->time_correct != 0;
      // Null for a record without blockette 1001, which then adds neither to the sum nor to the
      // count, so it does not pull the average down.
      if (msr->Blkt1001) {
        h.timingQualitySum += msr->Blkt1001->timing_qual;
        ++h.timingQualityRecords;
      }
      // Quality letters do not separate streams (0), segments that come to touch are healed into
      // one (1), and the two negative tolerances ask for libmseed's defaults for time and rate.
      mstl_addmsr(traces, msr, 0, 1, -1.0, -1.0);
      msr_free(&msr);
    }
  }
  for (MSTraceID* id = traces->traces; id; id = id->next) {
    const std::string name =
        std::string(id->network) + "." + id->station + "." + id->location + "." + id->channel;
    struct Segment {
      std::int64_t start, end;
      double rate;
    };
    std::vector<Segment> list;
    for (MSTraceSeg* seg = id->first; seg; seg = seg->next) {
      const auto rate = static_cast<std::int64_t>(seg->samprate);
      // The end is one sample period after the last sample, rounded to the nearest microsecond by
      // adding half the divisor: 200 samples at 10 sps give (200,000,000 + 5) / 10 = 20,000,000,
      // so 20 s.
      list.push_back({seg->starttime,
                      seg->starttime + (seg->samplecnt * 1'000'000 + rate / 2) / rate,
                      seg->samprate});
    }
    // The walk below compares each segment with the latest end before it, which means something
    // only in order of start.
    std::sort(list.begin(), list.end(), [](const Segment& a, const Segment& b) {
      return std::tie(a.start, a.end) < std::tie(b.start, b.end);
    });
    // The latest end so far, not the end of the segment before. On day 61 the rewritten minute
    // from 06:00 lies inside the stretch to 12:00, so the end stays at 12:00; taking 06:01 instead
    // would invent a gap before any segment that followed.
    std::int64_t latest = list.front().end;
    for (std::size_t i = 1; i < list.size(); ++i) {
      const Segment& r = list[i];
      const std::int64_t offset = r.start - latest;
      if (offset > 0) {
        // Indexing makes the entry when the day has no samples of its own, as when data stop
        // exactly at midnight. Such a day is then expected to have a row for its gap alone.
        Expected& e = expected[{name, latest / kDay}];
        ++e.gaps;
        e.maxGap = std::max(e.maxGap, offset);
      } else {
        Expected& e = expected[{name, r.start / kDay}];
        ++e.overlaps;
        // The overlap ends where the earlier of the two does. For the minute from 06:00 that is
        // its own end, 06:01, so 60 s and not the six hours up to 12:00.
        e.maxOverlap = std::max(e.maxOverlap, std::min(latest, r.end) - r.start);
      }
      latest = std::max(latest, r.end);
    }
    // Coverage: the union of the segments, cut at midnights.
    std::vector<std::pair<std::int64_t, std::int64_t>> joined;
    // Time covered twice must count once, so overlapping and touching segments are merged before
    // anything is added up.
    for (const Segment& r : list) {
      if (!joined.empty() && r.start <= joined.back().second) {
        joined.back().second = std::max(joined.back().second, r.end);
      } else {
        joined.emplace_back(r.start, r.end);
      }
    }
    for (const auto& [from, to] : joined) {
      for (std::int64_t day = from / kDay; day * kDay < to; ++day) {
        const auto found = expected.find({name, day});
        if (found == expected.end()) continue;  // the last sample's period past midnight
        // Adds the part of the stretch that lies in this day. XY.ABC..HHZ's stretch from 08:00 on
        // day 60 to 12:00 on day 61 gives 16 hours to the first day, beside the 6 from its
        // morning, and 12 to the second.
        found->second.covered += std::min(to, (day + 1) * kDay) - std::max(from, day * kDay);
      }
    }
  }
  mstl_free(&traces, 0);
  return expected;
}

// Checks `rows` against `expected`, stream-day for stream-day.
void ExpectSame(const std::vector<fieldtools::StreamDayMetrics>& rows,
                const std::map<std::pair<std::string, std::int64_t>, Expected>& expected) {
  // The stream-days that had a row. The loop finds rows that are wrong or not expected; this set
  // lets the check at the end find those that are missing.
  std::set<std::pair<std::string, std::int64_t>> seen;
  for (const fieldtools::StreamDayMetrics& m : rows) {
    SCOPED_TRACE(m.Name() + " " + fieldtools::FormatDay(m.day));
    seen.insert({m.Name(), m.day});
    const auto found = expected.find({m.Name(), m.day});
    ASSERT_NE(found, expected.end());
    const Expected& e = found->second;
    EXPECT_EQ(m.coveredMicros, e.covered);
    EXPECT_EQ(m.gaps, e.gaps);
    EXPECT_EQ(m.maxGapMicros, e.maxGap);
    EXPECT_EQ(m.overlaps, e.overlaps);
    EXPECT_EQ(m.maxOverlapMicros, e.maxOverlap);
    EXPECT_EQ(m.health, e.health);
    std::vector<std::int32_t> sorted = e.samples;
    std::sort(sorted.begin(), sorted.end());
    // An assertion, not an expectation: the code below indexes `sorted` and takes its ends, and a
    // wrong count would make the other comparisons meaningless. It leaves this helper, not the
    // calling test.
    ASSERT_EQ(m.samples.count, sorted.size());
    if (sorted.empty()) continue;
    EXPECT_EQ(m.samples.min, sorted.front());
    EXPECT_EQ(m.samples.max, sorted.back());
    std::int64_t sum = 0;
    __int128 squares = 0;
    for (std::int32_t s : sorted) {
      sum += s;
      squares += static_cast<__int128>(s) * s;
    }
    EXPECT_EQ(m.samples.sum, sum);
    // The low 64 bits hold the whole sum here: the largest day has 864,000 samples of at most
    // 20,000 in size, so its squares add up to less than 3.5 * 10^14.
    EXPECT_EQ(m.samples.sumOfSquares.low, static_cast<std::uint64_t>(squares));
    // The median is compared doubled, which keeps it whole for an even count. Of 1, 2, 4, 9 the
    // indices are 1 and 2, giving 2 + 4 = 6 for a median of 3; for an odd count both indices are
    // the middle one.
    EXPECT_EQ(m.samples.twiceMedian,
              std::int64_t{sorted[(sorted.size() - 1) / 2]} + sorted[sorted.size() / 2]);
    // Has to stay the last use of `sorted`: std::unique moves the distinct values to the front and
    // leaves the rest unspecified. The distance to the iterator it returns is their number.
    EXPECT_EQ(m.samples.unique, static_cast<std::uint64_t>(
                                    std::unique(sorted.begin(), sorted.end()) - sorted.begin()));
  }
  // Every stream-day with samples or a gap has its row.
  for (const auto& [key, e] : expected) {
    if (!e.samples.empty() || e.gaps > 0) {
      EXPECT_TRUE(seen.count(key)) << key.first << " " << fieldtools::FormatDay(key.second);
    }
  }
}

// The figures of every stream in `archive` on `days`, as sismova-quality works them out.
struct Scanned {
  ArchiveQuality quality;
  std::vector<std::string> faults;
};
// Scans with no callbacks and in a single thread. A folder that cannot be listed fails the test
// here, while faults in day files are handed back for the caller to judge.
Scanned Scan(const std::string& archive, const DaySet& days = DaySet::All()) {
  std::vector<std::string> problems;
  const std::vector<StreamFiles> streams = ListArchive(archive, problems);
  EXPECT_TRUE(problems.empty());
  // Sized before the loop because AssembleQuality pairs streams, figures and day sets by index; a
  // stream that yields nothing must still have its place.
  std::vector<StreamFigures> figures(streams.size());
  Scanned scanned;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    ScanStream(streams[i], days, figures[i]);
    scanned.faults.insert(scanned.faults.end(), figures[i].faults.begin(), figures[i].faults.end());
  }
  scanned.quality = AssembleQuality(streams, figures, std::vector<DaySet>(streams.size(), days));
  return scanned;
}

// 2024, days 60 and 61 (29 February and 1 March).
const std::int64_t kDay60 = HpTime(2024, 60, 0, 0, 0, 0);
const std::int64_t kDay61 = HpTime(2024, 61, 0, 0, 0, 0);
constexpr std::int64_t kSecond = 1'000'000;

// An archive as another tool leaves it: gaps, a record over midnight filed in the earlier day's
// file, an overlap inside a day file, a damaged record, and records carrying each flag and
// blockette 1001, in several formats.
class ForeignArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // XY.ABC..HHZ, 10 sps Steim-2 in 512-byte big-endian records. Day 60: 00:00-06:00, a gap to
    // 08:00, then to 23:59:50 and a last stretch of 200 samples running 10 s past midnight, all
    // filed on day 60. Day 61: from 00:00:10 to 12:00, and again 06:00-06:01, an overlap.
    const std::vector<std::uint8_t> day60 =
        Join({Pack("XY", "ABC", "HHZ", PieceOf(kDay60, 10, Noise(216'000, 1))),
              Pack("XY", "ABC", "HHZ", PieceOf(kDay60 + 8 * 3600 * kSecond, 10, Noise(575'900, 2))),
              Pack("XY", "ABC", "HHZ", PieceOf(kDay61 - 10 * kSecond, 10, Noise(200, 3)))});
    // At 10 sps, 431,900 samples last 43,190 s, from 00:00:10 to 12:00:00, and so carry on exactly
    // where day 60's file ends. The 600 samples from 06:00 are a second recording of a minute
    // already covered: they count as samples, but add no coverage.
    const std::vector<std::uint8_t> day61 =
        Join({Pack("XY", "ABC", "HHZ", PieceOf(kDay61 + 10 * kSecond, 10, Noise(431'900, 4))),
              Pack("XY", "ABC", "HHZ", PieceOf(kDay61 + 6 * 3600 * kSecond, 10, Noise(600, 5)))});
    files.push_back(archive.Put("XY", "ABC", "HHZ", 2024, 60, day60));
    files.push_back(archive.Put("XY", "ABC", "HHZ", 2024, 61, day61));

    // XY.ABC..HHE: the last ten minutes of day 60 filed late, in day 61's file, before that day's
    // own records; 8192-byte little-endian Steim-1.
    files.push_back(
        archive.Put("XY", "ABC", "HHE", 2024, 60,
                    Pack("XY", "ABC", "HHE",
                         PieceOf(kDay60, 10, Noise(858'000, 8, 40'000), 8192, DE_STEIM1, 0))));
    // Day 60's own file ends at 23:50 (858,000 samples are 85,800 s), and these 6000 fill the 600
    // s to midnight. Day 60 thus gets counts from two files, which the scan has to merge while
    // that day is still open.
    files.push_back(archive.Put(
        "XY", "ABC", "HHE", 2024, 61,
        Join({Pack("XY", "ABC", "HHE",
                   PieceOf(kDay61 - 600 * kSecond, 10, Noise(6000, 9), 8192, DE_STEIM1, 0)),
              Pack("XY", "ABC", "HHE",
                   PieceOf(kDay61, 10, Noise(36'000, 10), 8192, DE_STEIM1, 0))})));

    // XY.ABC..HHN: day 60's third record is damaged (its quality letter overwritten), day 61 is
    // sound; 16-bit and 32-bit integers, little-endian.
    std::vector<std::uint8_t> damaged =
        Pack("XY", "ABC", "HHN", PieceOf(kDay60, 10, Noise(2000, 6), 512, DE_INT32, 0));
    // Byte 6 of a record header, after the six digits of the sequence number, is the quality
    // letter. The third 512-byte record starts at byte 1024, the offset the fault line is expected
    // to name.
    damaged[2 * 512 + 6] = 'X';
    // Kept out of `files`, so that the expected figures hold nothing from this day file, not even
    // its two sound records before the damage.
    damagedPath = archive.Put("XY", "ABC", "HHN", 2024, 60, damaged);
    files.push_back(archive.Put(
        "XY", "ABC", "HHN", 2024, 61,
        Pack("XY", "ABC", "HHN", PieceOf(kDay61, 10, Noise(3000, 7), 256, DE_INT16, 0))));

    // XY.DEF..BHZ, 1 sps Steim-1 in 4096-byte little-endian records, one record per flag.
    std::vector<std::uint8_t> flagged;
    // In the order io, data quality, time correction, timing quality. Together they make the day's
    // health 3 locked clocks, 1 suspect time tag, 1 correction, and timing qualities adding up to
    // 80 + 95 = 175 over 2 records.
    const Flags kinds[] = {{0x20, 0, 0, -1}, {0x20, 0x80, 0, -1}, {0, 0, 25, -1},
                           {0, 0, 0, 80},    {0x20, 0, 0, 95},    {0, 0, 0, -1}};
    std::int64_t start = kDay60 + 3600 * kSecond;
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
      const Piece piece{
          start, 1, Noise(100, 10 + static_cast<std::uint32_t>(k)), 4096, DE_STEIM1, 0, kinds[k]};
      const std::vector<std::uint8_t> record = Pack("XY", "DEF", "BHZ", piece);
      // One piece has to give exactly one record, or its flag would be counted more than once.
      EXPECT_EQ(record.size(), 4096u);
      flagged.insert(flagged.end(), record.begin(), record.end());
      // 100 samples at 1 sps last 100 s, so the records adjoin and the stream has neither gap nor
      // overlap.
      start += 100 * kSecond;
    }
    files.push_back(archive.Put("XY", "DEF", "BHZ", 2024, 60, flagged));
  }

  Archive archive;
  std::vector<std::string> files;  // the sound day files
  std::string damagedPath;
};

TEST_F(ForeignArchiveTest, EveryStreamDayAsLibmseedReadsTheDayFiles) {
  const Scanned scanned = Scan(archive.dir.path());
  ASSERT_EQ(scanned.faults.size(), 1u);
  EXPECT_EQ(scanned.faults[0], damagedPath +
                                   ": record 3 at byte 1024: it is not a data record (no D, R, Q "
                                   "or M at byte 7); the day file is left out");
  ExpectSame(scanned.quality.metrics, ExpectedOf(files));
  // The cases are there: the gap, the overlap, the record over midnight, the flags.
  std::map<std::string, fieldtools::StreamDayMetrics> byName;
  for (const auto& m : scanned.quality.metrics)
    byName[m.Name() + " " + fieldtools::FormatDay(m.day)] = m;
  EXPECT_EQ(byName.at("XY.ABC..HHZ 2024-02-29").maxGapMicros, 2 * 3600 * kSecond);
  EXPECT_EQ(byName.at("XY.ABC..HHZ 2024-03-01").overlaps, 1);
  // The first 10 s come from day 60's file and the rest of the 12 hours from day 61's; the minute
  // written twice counts once.
  EXPECT_EQ(byName.at("XY.ABC..HHZ 2024-03-01").coveredMicros, 12 * 3600 * kSecond);
  EXPECT_EQ(byName.at("XY.DEF..BHZ 2024-02-29").health, (fieldtools::DayHealth{3, 1, 1, 175, 2}));
  EXPECT_EQ(byName.count("XY.ABC..HHN 2024-02-29"), 0u);
  // The records filed late count for their own day: the whole of day 60, and an hour of day 61.
  EXPECT_EQ(byName.at("XY.ABC..HHE 2024-02-29").samples.count, 864'000u);
  EXPECT_EQ(byName.at("XY.ABC..HHE 2024-02-29").coveredMicros, kDay);
  EXPECT_EQ(byName.at("XY.ABC..HHE 2024-03-01").samples.count, 36'000u);
  EXPECT_EQ(byName.at("XY.ABC..HHN 2024-03-01").samples.count, 3000u);
}

// Scans ranges of days and expects the rows the full scan gives for them. This rests on reading
// the files beside the range: day 61 alone still needs day 60's file for its first 10 s of
// XY.ABC..HHZ, and day 60 alone needs day 61's for the last ten minutes of XY.ABC..HHE.
TEST_F(ForeignArchiveTest, ADayRangeGivesTheSameFiguresForItsDays) {
  const Scanned whole = Scan(archive.dir.path());
  const struct {
    std::int64_t first, last;
  } ranges[] = {{19782, 19782}, {19783, 19783}, {19700, 19782}, {19783, 19900}, {19790, 19800}};
  for (const auto& range : ranges) {
    SCOPED_TRACE(fieldtools::FormatDay(range.first) + " to " + fieldtools::FormatDay(range.last));
    DaySet days;
    days.Add(range.first, range.last);
    const Scanned part = Scan(archive.dir.path(), days);
    std::vector<std::string> wholeTexts, partTexts;
    for (const auto& m : whole.quality.metrics) {
      if (days.Holds(m.day))
        wholeTexts.push_back(
            fieldtools::FormatMetricsCsv({m}, fieldtools::MetricsFields::kSamplesAndHealth));
    }
    // Not filtered by day, unlike the rows of the full scan, so a row outside the range shows up
    // as a difference.
    for (const auto& m : part.quality.metrics)
      partTexts.push_back(
          fieldtools::FormatMetricsCsv({m}, fieldtools::MetricsFields::kSamplesAndHealth));
    EXPECT_EQ(partTexts, wholeTexts);
    // The archive's days, 60 and 61, are reported when the range holds them; none otherwise.
    EXPECT_EQ(wholeTexts.empty(), range.last < 19782 || range.first > 19783);
  }
  // Ties the bare day numbers in `ranges` to the fixture's dates.
  EXPECT_EQ(kDay60 / kDay, 19782);
}

TEST(DayFileNameTest, TakesSdsNamesOnly) {
  // The accepted days can be checked against each other: 2024 is a leap year, so day 366 is 306
  // days after day 60, and 19782 + 306 = 20088.
  const struct {
    const char* name;
    bool taken;
    const char* stream;
    std::int64_t day;
  } cases[] = {
      {"XY.ABC..HHZ.D.2024.060", true, "XY.ABC..HHZ", 19782},
      {"XY.ABC.00.HHZ.D.2024.366", true, "XY.ABC.00.HHZ", 20088},
      {"XY.ABC..HHZ.D.2023.366", false, "", 0},  // no such day
      {"XY.ABC..HHZ.L.2024.060", false, "", 0},  // log, not data
      {"XY.ABC..HHZ.D.2024.60", false, "", 0},
      {"XY.ABC..HHZ.D.2024.060.part", false, "", 0},
      {"XYZ.ABC..HHZ.D.2024.060", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    archive::ChannelCodes codes;
    std::int64_t day = 0;
    ASSERT_EQ(ParseDayFileName(c.name, codes, day), c.taken);
    if (!c.taken) continue;
    EXPECT_EQ(codes.network + "." + codes.station + "." + codes.location + "." + codes.channel,
              c.stream);
    EXPECT_EQ(day, c.day);
  }
}

// Files far from the range must stay unread as well. For day 12, file 20 is read because the file
// before it, 12, is not earlier than the range's end, while 21 is not, since 20 already follows
// the range. For days 0 to 9 the first file, 10, has none before it and is the next file.
TEST(DaySetTest, ReadsTheFilesBesideTheDaysHeld) {
  const std::map<std::int64_t, std::string> files = {{10, "a"}, {11, "b"}, {12, "c"},
                                                     {20, "d"}, {21, "e"}, {30, "f"}};
  const struct {
    std::int64_t first, last;
    std::vector<std::int64_t> read;
  } cases[] = {
      {11, 11, {10, 11, 12}},  // the day before and the next file
      {12, 12, {11, 12, 20}},  // the next file, however far
      {15, 16, {20}},          // days without files: where their gap ends
      {21, 40, {20, 21, 30}}, {0, 9, {10}},
  };
  for (const auto& c : cases) {
    DaySet days;
    days.Add(c.first, c.last);
    std::vector<std::int64_t> read;
    for (const auto& [day, path] : files) {
      if (days.NeedsFile(files, day)) read.push_back(day);
    }
    EXPECT_EQ(read, c.read) << c.first << " to " << c.last;
  }
}

// The program's run, its lines caught in files.
struct ProgramRun {
  // Differs from each exit status the help lists, so a status that was never set cannot pass for
  // one.
  int status = -1;
  std::string out, err;
};
ProgramRun RunWith(const QualityOptions& options, const testing::TempDir& temp) {
  std::FILE* out = std::fopen((temp / "out").c_str(), "w");
  std::FILE* err = std::fopen((temp / "err").c_str(), "w");
  ProgramRun run;
  {
    // The inner block ends the life of `output` before the two files it was given are closed.
    cli::ConsoleOutput output(out, err, false);
    run.status = RunQuality(options, output);
  }
  // Closing flushes what is still buffered; the texts read back below could otherwise be cut
  // short.
  std::fclose(out);
  std::fclose(err);
  run.out = testing::ReadFileText(temp / "out");
  run.err = testing::ReadFileText(temp / "err");
  return run;
}

TEST_F(ForeignArchiveTest, TheRunSaysWhatWasLeftOutAndWritesTheRest) {
  testing::TempDir temp;
  QualityOptions options;
  options.archive = archive.dir.path();
  options.outputs.metricsPath = temp / "m.json";
  options.outputs.availabilityPath = temp / "a.svg";
  options.jobs = 2;
  const ProgramRun run = RunWith(options, temp);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(damagedPath + ": record 3 at byte 1024: "), std::string::npos) << run.err;
  // Seven files: two each for HHZ, HHE and HHN and one for BHZ, less the damaged one. The
  // stream-days are 2 + 2 + 1 + 1 = 6, as XY.ABC..HHN keeps only day 61.
  EXPECT_NE(run.out.find("6 of 7 day files read, 4 streams, 6 stream-days."), std::string::npos)
      << run.out;
  const auto json = nlohmann::json::parse(testing::ReadFileText(temp / "m.json"));
  ASSERT_EQ(json["metrics"].size(), 6u);
  const auto& flagged = json["metrics"][5];
  EXPECT_EQ(flagged["station"], "DEF");
  EXPECT_EQ(flagged["clock_locked"], 3);
  EXPECT_EQ(flagged["suspect_time_tag"], 1);
  EXPECT_EQ(flagged["timing_correction"], 1);
  // The mean over the two records that carry a timing quality, 175 / 2, not over the day's six
  // records.
  EXPECT_DOUBLE_EQ(flagged["timing_quality"].get<double>(), 87.5);
  // XY.ABC's records have no blockette 1001, and a missing quality is written as null, not as 0.
  EXPECT_TRUE(json["metrics"][0]["timing_quality"].is_null());
  EXPECT_NE(testing::ReadFileText(temp / "a.svg").find(">Archive contents 2024-02-29"),
            std::string::npos);

  // One station, the sound one: all read, exit 0.
  options.stations = {"XY.DEF"};
  // The damaged file belongs to XY.ABC, so it is not among the files of this run. Opening "out"
  // and "err" for writing empties them, so the texts are this run's alone.
  const ProgramRun one = RunWith(options, temp);
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_NE(one.out.find("1 of 1 day file read, 1 stream, 1 stream-day."), std::string::npos);
}

TEST(QualityOptionsTest, DaysInBothForms) {
  const struct {
    const char* text;
    std::optional<std::int64_t> day;
  } cases[] = {
      {"2024-02-29", 19782},        {"2024.060", 19782},        {"2024-03-01", 19783},
      {"2023-02-29", std::nullopt}, {"2023.366", std::nullopt}, {"2024-13-01", std::nullopt},
      {"2024.60", std::nullopt},    {"24-02-29", std::nullopt}, {"2024/02/29", std::nullopt}};
  // Unusable text gives nullopt: dates the calendar lacks, such as day 366 of 2023, and dates of
  // another shape, such as a day of the year with two digits.
  for (const auto& c : cases) EXPECT_EQ(ParseDay(c.text), c.day) << c.text;
}

// The help says what the program does, with an example and the exit statuses, within 80
// columns; --version the program's version.
TEST(QualityOptionsTest, HelpAndVersion) {
  for (const char* flag : {"--help", "--version"}) {
    const char* argv[] = {"sismova-quality", flag};
    QualityOptions options;
    std::ostringstream out, err;
    // A status in the result means the program is to end with it; nullopt, as in the last part of
    // the next test, means the options are complete and the run can go on.
    EXPECT_EQ(ParseQualityCommandLine(2, argv, options, out, err), 0) << flag;
    EXPECT_EQ(err.str(), "");
    if (std::string(flag) == "--version") {
      EXPECT_EQ(out.str(), "sismova-quality " SISMOVA_VERSION "\n");
      continue;
    }
    const std::string help = out.str();
    for (const char* part :
         {"Usage: sismova-quality [OPTIONS] ARCHIVE", "--metrics FILE", "--availability FILE",
          "--from DAY", "--to DAY", "--station NET.STA", "--jobs N", "YYYY.DDD", "Example:\n",
          "Exit status:\n", "\n  0 ", "\n  1 ", "\n  2 ", "\n  130 "}) {
      EXPECT_NE(help.find(part), std::string::npos) << part;
    }
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  }
}

TEST(QualityOptionsTest, RefusesBadUsageWithStatus2) {
  const std::vector<std::vector<const char*>> cases = {
      {"--metrics", "m.json"},                                     // no ARCHIVE
      {"archive"},                                                 // nothing to write
      {"--metrics", "m.txt", "archive"},                           // no form
      {"--metrics", "m.json", "--from", "2024-02-30", "archive"},  // no such day
      {"--metrics", "m.json", "--from", "2024.061", "--to", "2024.060", "archive"},
      {"--metrics", "m.json", "--station", "XYZ.ABC", "archive"},  // network too long
      {"--metrics", "m.json", "--station", "XY", "archive"},       // no station
      {"--metrics", "m.json", "--jobs", "0", "archive"},
      {"--metrics", "m.json", "--bogus", "archive"},
  };
  for (const auto& arguments : cases) {
    std::vector<const char*> argv = {"sismova-quality"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Fresh for each case, so that nothing parsed from one command line can make the next one
    // valid or invalid.
    QualityOptions options;
    std::ostringstream out, err;
    EXPECT_EQ(
        ParseQualityCommandLine(static_cast<int>(argv.size()), argv.data(), options, out, err), 2)
        << arguments.back() << " " << arguments.front();
    EXPECT_FALSE(err.str().empty());
  }
  // Stations more than once, days in either form.
  const char* argv[] = {"sismova-quality", "--metrics", "m.csv",      "--station",
                        "XY.ABC",          "--station", "ZZ.B1",      "--from",
                        "2024.060",        "--to",      "2024-03-01", "archive"};
  QualityOptions options;
  std::ostringstream out, err;
  EXPECT_EQ(ParseQualityCommandLine(static_cast<int>(std::size(argv)), argv, options, out, err),
            std::nullopt)
      << err.str();
  // Stations are held as a set, so the order in which they were given does not matter.
  EXPECT_EQ(options.stations, (std::set<std::string>{"XY.ABC", "ZZ.B1"}));
  EXPECT_EQ(options.from, 19782);
  EXPECT_EQ(options.to, 19783);
  EXPECT_EQ(options.archive.back(), 'e');
}

}  // namespace
}  // namespace sismova::quality
