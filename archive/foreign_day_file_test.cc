// Day files another tool wrote (Debian's libmseed standing in for a real-time archive's writer),
// filled from recorder files: the gaps are filled, the day file's records stay byte for byte, and
// libmseed reads the result as one trace of the exact samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "conversion/recording.h"
#include "mseed/record_reader.h"
#include "tests/support/libmseed_writer.h"
#include "tests/support/mseed_reader.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova::archive {
namespace {

constexpr std::int32_t kRate = 100;
constexpr Ticks kStep = kTicksPerSecond / kRate;

// Now and then the ground jumps by this much: differences of 23 bits; 0 for day files of 16-bit
// integers, which cannot hold them.
std::int32_t spike = 3000000;

// The ground at `time`, whoever recorded it: steps of every size a recorder gives.
std::int32_t Ground(int component, Ticks time) {
  const std::uint64_t n = static_cast<std::uint64_t>(time / kStep);
  const std::uint64_t h = (n * 2654435761u + static_cast<std::uint64_t>(component) * 40503u) >> 5;
  return static_cast<std::int32_t>(h % 4001) - 2000 + (h % 613 == 0 ? spike : 0);
}

std::vector<std::int32_t> Series(int component, Ticks from, Ticks to, std::int32_t rate = kRate) {
  std::vector<std::int32_t> series;
  for (Ticks t = from; t < to; t += kTicksPerSecond / rate) series.push_back(Ground(component, t));
  return series;
}

Ticks At(int hour, int minute, int second = 0) {
  return TicksOf(2024, 100, hour, minute, second);
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

struct Stretch {
  Ticks from, to;
};

class ForeignDayFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateWorkspace(workspace, sink));
    workspace.recordFormat = kSdsDefaultFormat;
  }

  // Loads a recorder file of the ground from `from` to `to` (+ `distortion` on every sample).
  void Load(Ticks from, Ticks to, std::int32_t distortion = 0, std::int32_t rate = kRate) {
    std::snprintf(workspace.szFilePath, sizeof workspace.szFilePath, "/card/X0000001.R01");
    std::strcpy(workspace.szStationCode, "ABC");
    std::memcpy(workspace.szNetworkCode, "XY", 2);
    std::strcpy(workspace.szChannelId, "HH");
    const CalendarTime start = ToCalendar(from);
    workspace.wYear = static_cast<std::int16_t>(start.year);
    workspace.wDayOfYear = static_cast<std::int16_t>(DayNumberInYear(from));
    workspace.bHour = static_cast<std::uint8_t>(start.hour);
    workspace.bStartMinute = static_cast<std::uint8_t>(start.minute);
    workspace.bStartSecond = static_cast<std::uint8_t>(start.second);
    workspace.nSampleRate = rate;
    std::vector<std::int32_t> components[3];
    for (int c = 0; c < 3; ++c) {
      components[c] = Series(c, from, to, rate);
      for (std::int32_t& s : components[c]) s += distortion;
    }
    workspace.nSampleCount = static_cast<std::int32_t>(components[0].size());
    const std::vector<std::uint8_t> bytes =
        synth::BuildRecorderFile({}, components[0], components[1], components[2]);
    std::memcpy(workspace.pInputBuffer.get(), bytes.data(), bytes.size());
    workspace.dwFileSize = static_cast<std::uint32_t>(bytes.size());
    workspace.nDataBytes = static_cast<std::int32_t>(workspace.dwFileSize - kRecorderHeaderSize);
    FillRecording(workspace);
  }

  PlanResult Add(Ticks from, Ticks to, std::int32_t distortion = 0, bool trim = false,
                 std::int32_t rate = kRate) {
    Load(from, to, distortion, rate);
    ArchiveWriter writer(root, "", true);
    writer.TrimOverlaps(trim);
    const PlanResult result = writer.AddLoadedFile(workspace, sink);
    EXPECT_TRUE(writer.CommitAll(sink));
    return result;
  }

  std::string DayFile(const char* channel = "HHZ", int day = 100) const {
    return DayFilePath(root, {"XY", "ABC", "", channel}, {2024, day});
  }

  // The Z day file as the other tool writes it: the ground over `stretches`, each packed on its
  // own, one after the other.
  std::vector<std::uint8_t> WriteForeign(const std::vector<Stretch>& stretches,
                                         const testing::ForeignFormat& format, int component = 0,
                                         int day = 100) {
    std::vector<std::uint8_t> file;
    for (const Stretch& s : stretches) {
      testing::ForeignTrace trace;
      trace.samples = Series(component, s.from, s.to);
      trace.channel = std::string("HH") + "ZNE"[component];
      // With blockette 1001, the other tool's clock stands 37 microseconds off ours.
      trace.startMicroseconds =
          testing::HpTime(1970, 1, 0, 0, 0, 0) + s.from * 100 + (format.blockette1001 ? 37 : 0);
      const std::vector<std::uint8_t> bytes = testing::PackWithLibmseed(trace, format);
      EXPECT_FALSE(bytes.empty());
      file.insert(file.end(), bytes.begin(), bytes.end());
    }
    WriteBytes(DayFile(ChannelOf(component).c_str(), day), file);
    return file;
  }

  static std::string ChannelOf(int component) { return std::string("HH") + "ZNE"[component]; }

  testing::TempDir archive;
  std::string root = archive.path();
  ConversionWorkspace workspace;
  testing::RecordingSink sink;
};

// Each record of `original` stands whole and unchanged in `result`, in the same order.
bool RecordsKept(const std::vector<std::uint8_t>& original,
                 const std::vector<std::uint8_t>& result) {
  std::vector<mseed::RecordFacts> records;
  if (!mseed::ReadRecordsOf(original.data(), original.size(), records).empty()) return false;
  auto from = result.begin();
  std::size_t at = 0;
  for (const mseed::RecordFacts& record : records) {
    const auto begin = original.begin() + static_cast<std::ptrdiff_t>(at);
    from =
        std::search(from, result.end(), begin, begin + static_cast<std::ptrdiff_t>(record.length));
    if (from == result.end()) return false;
    at += record.length;
  }
  return true;
}

TEST_F(ForeignDayFileTest, FillsGapsOfDayFilesInEveryFormat) {
  const testing::ForeignFormat formats[] = {
      {512, 11, 1, false},  {512, 11, 1, true},  {4096, 10, 0, true}, {256, 11, 0, false},
      {8192, 10, 1, false}, {1024, 3, 1, false}, {2048, 1, 0, true},
  };
  struct Gap {
    const char* name;
    std::vector<Stretch> archived;
    Stretch recording;
    Stretch whole;  // what the day file holds afterwards
  };
  const Gap gaps[] = {
      {"middle",
       {{At(10, 0), At(10, 10)}, {At(10, 20), At(10, 30)}},
       {At(10, 0), At(10, 30)},
       {At(10, 0), At(10, 30)}},
      {"start", {{At(10, 10), At(10, 30)}}, {At(10, 0), At(10, 20)}, {At(10, 0), At(10, 30)}},
      {"end", {{At(10, 0), At(10, 10)}}, {At(10, 5), At(10, 20)}, {At(10, 0), At(10, 20)}},
      {"start and end",
       {{At(10, 10), At(10, 20)}},
       {At(10, 0), At(10, 30)},
       {At(10, 0), At(10, 30)}},
  };
  for (const testing::ForeignFormat& format : formats) {
    for (const Gap& gap : gaps) {
      SCOPED_TRACE(::testing::Message() << gap.name << ": " << format.recordLength
                                        << " bytes, encoding " << format.encoding << ", byte order "
                                        << format.byteOrder << ", 1001 " << format.blockette1001);
      std::filesystem::remove_all(root + "/2024");
      spike = format.encoding == 1 ? 0 : 3000000;
      const std::vector<std::uint8_t> original = WriteForeign(gap.archived, format);
      EXPECT_EQ(Add(gap.recording.from, gap.recording.to), PlanResult::kNewSamples);
      EXPECT_TRUE(sink.messages.empty()) << sink.messages.front().text;
      sink.messages.clear();

      const std::vector<std::uint8_t> result = ReadBytes(DayFile());
      const testing::DecodedStream stream = testing::DecodeMseed(result);
      ASSERT_TRUE(stream.Clean()) << stream.error;
      EXPECT_EQ(stream.traceCount, 1);
      EXPECT_EQ(stream.samples, Series(0, gap.whole.from, gap.whole.to));
      EXPECT_TRUE(RecordsKept(original, result));
      // Records added take the day file's own format when it is Steim; else the run's encoding in
      // the day file's record length and byte order.
      const bool steim = format.encoding >= 10;
      for (const testing::DecodedRecord& record : stream.records) {
        if (std::search(original.begin(), original.end(), record.raw.begin(), record.raw.end()) !=
            original.end()) {
          continue;
        }
        EXPECT_EQ(record.recordLength, format.recordLength);
        EXPECT_EQ(record.encoding, steim ? format.encoding : 11);
        EXPECT_EQ(record.byteOrder, format.byteOrder);
      }
      // Running again adds nothing.
      EXPECT_EQ(Add(gap.recording.from, gap.recording.to), PlanResult::kNothingNew);
      EXPECT_EQ(ReadBytes(DayFile()), result);
    }
  }
}

TEST_F(ForeignDayFileTest, IdenticalSamplesAddNothingAndOtherValuesAreRefused) {
  const testing::ForeignFormat format{512, 11, 1, true};
  const std::vector<std::uint8_t> original = WriteForeign({{At(10, 0), At(10, 30)}}, format);
  WriteForeign({{At(10, 0), At(10, 30)}}, format, 1);
  WriteForeign({{At(10, 0), At(10, 30)}}, format, 2);
  EXPECT_EQ(Add(At(10, 5), At(10, 25)), PlanResult::kNothingNew);
  EXPECT_EQ(ReadBytes(DayFile()), original);

  EXPECT_EQ(Add(At(10, 20), At(10, 40), 1), PlanResult::kOverlap);
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_NE(sink.messages[0].text.find("Samples overlap other data in " + DayFile()),
            std::string::npos);
  EXPECT_EQ(ReadBytes(DayFile()), original);
  EXPECT_FALSE(std::filesystem::exists(TemporaryFilePath(DayFile())));
}

TEST_F(ForeignDayFileTest, TrimKeepsTheArchivedSamplesAndAddsTheRest) {
  // The archive holds 10:00 to 10:10 and 10:20 to 10:30; the card's recording, 10:05 to 10:25, is
  // one count off everywhere (another gain, a clock fault): its samples on archived times are
  // left out, those of the gap are added.
  const testing::ForeignFormat format{512, 11, 1, false};
  const std::vector<std::uint8_t> original =
      WriteForeign({{At(10, 0), At(10, 10)}, {At(10, 20), At(10, 30)}}, format);
  EXPECT_EQ(Add(At(10, 5), At(10, 25), 1, true), PlanResult::kNewSamples);
  std::vector<std::string> trims;
  for (const testing::RecordedMessage& m : sink.messages) {
    EXPECT_EQ(m.icon, MessageIcon::Note) << m.text;
    if (m.text.find("HHZ") != std::string::npos) trims.push_back(m.text);
  }
  ASSERT_EQ(trims.size(), 2u);
  EXPECT_EQ(trims[0],
            "Trimmed 30000 samples of XY.ABC..HHZ from 2024-04-09T10:05:00.0000Z to "
            "2024-04-09T10:09:59.9900Z: they fall on other data in " +
                DayFile() + ".");
  EXPECT_EQ(trims[1],
            "Trimmed 30000 samples of XY.ABC..HHZ from 2024-04-09T10:20:00.0000Z to "
            "2024-04-09T10:24:59.9900Z: they fall on other data in " +
                DayFile() + ".");
  const std::vector<std::uint8_t> result = ReadBytes(DayFile());
  const testing::DecodedStream stream = testing::DecodeMseed(result);
  ASSERT_TRUE(stream.Clean()) << stream.error;
  EXPECT_EQ(stream.traceCount, 1);
  std::vector<std::int32_t> expected = Series(0, At(10, 0), At(10, 10));
  for (std::int32_t s : Series(0, At(10, 10), At(10, 20))) expected.push_back(s + 1);
  const std::vector<std::int32_t> after = Series(0, At(10, 20), At(10, 30));
  expected.insert(expected.end(), after.begin(), after.end());
  EXPECT_EQ(stream.samples, expected);
  EXPECT_TRUE(RecordsKept(original, result));
  // Again: nothing new, the same stretches trimmed, the day file as it was.
  sink.messages.clear();
  EXPECT_EQ(Add(At(10, 5), At(10, 25), 1, true), PlanResult::kNothingNew);
  EXPECT_EQ(ReadBytes(DayFile()), result);
}

TEST_F(ForeignDayFileTest, ADayFileItCannotReadRefusesTheRecordingAndStaysAsItIs) {
  struct Case {
    const char* name;
    testing::ForeignFormat format;
    void (*damage)(std::vector<std::uint8_t>&);
    const char* why;
  };
  const Case cases[] = {
      {"floats", {512, 4, 1, false}, [](std::vector<std::uint8_t>&) {}, "floating-point"},
      {"damaged frame",
       {512, 11, 1, false},
       [](std::vector<std::uint8_t>& b) { b[512 * 2 + 64 + 11] ^= 0x40; },
       "differs from Xn"},
      {"no blockette 1000",
       {512, 11, 1, false},
       [](std::vector<std::uint8_t>& b) { b[512 * 3 + 46] = b[512 * 3 + 47] = 0; },
       "no blockette 1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root + "/2024");
    std::vector<std::uint8_t> original = WriteForeign({{At(10, 0), At(10, 10)}}, c.format);
    c.damage(original);
    WriteBytes(DayFile(), original);
    EXPECT_EQ(Add(At(10, 5), At(10, 20)), PlanResult::kDayFileError);
    ASSERT_EQ(sink.messages.size(), 1u);
    const std::string& text = sink.messages[0].text;
    EXPECT_EQ(text.rfind("Record ", 0), 0u) << text;
    EXPECT_NE(text.find(DayFile()), std::string::npos) << text;
    EXPECT_NE(text.find(c.why), std::string::npos) << text;
    sink.messages.clear();
    EXPECT_EQ(ReadBytes(DayFile()), original);
    // No other component's day file was made either.
    EXPECT_FALSE(std::filesystem::exists(DayFilePath(root, {"XY", "ABC", "", "HHN"}, {2024, 100})));
  }
}

// A real-time archiver files a record in the day file of its start: the last record of one day may
// hold the first samples of the next, and the first of the day after may start before its
// midnight. Those samples are archived: a fill adds none of them, and other values on them are an
// overlap (or trimmed).
TEST_F(ForeignDayFileTest, RecordsOfTheNeighbouringDaysCountAsArchived) {
  const Ticks midnight = At(0, 0);
  const Ticks nextMidnight = At(24, 0);
  struct Case {
    const char* name;
    std::vector<Stretch> before, at, after;  // day files 99, 100 and 101
    Stretch card;
    std::int32_t distortion;
    bool trim;
    PlanResult result;
    Stretch expected;  // what day 100 holds afterwards; none when from == to
    const char* said;  // the day file a message names, or nothing
  };
  const Case cases[] = {
      {"day before",
       {{midnight - 600 * kTicksPerSecond, midnight - 5 * kTicksPerSecond},
        {midnight - 5 * kTicksPerSecond, At(0, 0, 5)}},
       {{At(0, 0, 5), At(0, 5)}},
       {},
       {At(0, 0), At(0, 10)},
       0,
       false,
       PlanResult::kNewSamples,
       {At(0, 0, 5), At(0, 10)},
       nullptr},
      {"day before, the card starting in it",
       {{midnight - 600 * kTicksPerSecond, midnight - 5 * kTicksPerSecond},
        {midnight - 5 * kTicksPerSecond, At(0, 0, 5)}},
       {},
       {},
       {midnight - 60 * kTicksPerSecond, At(0, 10)},
       0,
       false,
       PlanResult::kNewSamples,
       {At(0, 0, 5), At(0, 10)},
       nullptr},
      {"day after",
       {},
       {{At(23, 50), At(23, 59, 55)}},
       {{At(23, 59, 55), nextMidnight + 5 * kTicksPerSecond},
        {nextMidnight + 5 * kTicksPerSecond, nextMidnight + 600 * kTicksPerSecond}},
       {At(23, 45), nextMidnight},
       0,
       false,
       PlanResult::kNewSamples,
       {At(23, 45), At(23, 59, 55)},
       nullptr},
      {"day before, other values",
       {{midnight - 5 * kTicksPerSecond, At(0, 0, 5)}},
       {},
       {},
       {At(0, 0), At(0, 10)},
       1,
       false,
       PlanResult::kOverlap,
       {0, 0},
       "99"},
      {"day before, other values trimmed",
       {{midnight - 5 * kTicksPerSecond, At(0, 0, 5)}},
       {},
       {},
       {At(0, 0), At(0, 10)},
       1,
       true,
       PlanResult::kNewSamples,
       {At(0, 0, 5), At(0, 10)},
       "99"},
      {"day after, other values",
       {},
       {},
       {{At(23, 59, 55), nextMidnight + 5 * kTicksPerSecond}},
       {At(23, 50), nextMidnight},
       1,
       false,
       PlanResult::kOverlap,
       {0, 0},
       "101"},
  };
  const testing::ForeignFormat format{4096, 11, 1, false};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root + "/2024");
    sink.messages.clear();
    const std::vector<std::uint8_t> before =
        c.before.empty() ? std::vector<std::uint8_t>{} : WriteForeign(c.before, format, 0, 99);
    const std::vector<std::uint8_t> at =
        c.at.empty() ? std::vector<std::uint8_t>{} : WriteForeign(c.at, format, 0, 100);
    const std::vector<std::uint8_t> after =
        c.after.empty() ? std::vector<std::uint8_t>{} : WriteForeign(c.after, format, 0, 101);
    // The record over midnight is one record.
    if (!c.before.empty()) {
      const testing::DecodedStream stream = testing::DecodeMseed(before);
      ASSERT_FALSE(stream.records.empty());
      const testing::DecodedRecord& last = stream.records.back();
      EXPECT_LT(last.startTime / 100, midnight);
      EXPECT_GT(last.startTime / 100 + (last.sampleCount - 1) * kStep, midnight);
    }

    const PlanResult result = Add(c.card.from, c.card.to, c.distortion, c.trim);
    EXPECT_EQ(result, c.result);
    bool named = false;
    for (const testing::RecordedMessage& m : sink.messages) {
      if (m.text.find("HHZ") == std::string::npos) continue;
      named |= c.said && m.text.find(DayFile("HHZ", std::atoi(c.said))) != std::string::npos;
      EXPECT_EQ(m.icon, c.trim ? MessageIcon::Note : MessageIcon::Warning) << m.text;
    }
    EXPECT_EQ(named, c.said != nullptr);

    // The neighbours stay byte for byte.
    if (!before.empty()) {
      EXPECT_EQ(ReadBytes(DayFile("HHZ", 99)), before);
    }
    if (!after.empty()) {
      EXPECT_EQ(ReadBytes(DayFile("HHZ", 101)), after);
    }
    if (c.expected.from == c.expected.to) {
      EXPECT_FALSE(std::filesystem::exists(DayFile()));
      continue;
    }
    const std::vector<std::uint8_t> day = ReadBytes(DayFile());
    const testing::DecodedStream stream = testing::DecodeMseed(day);
    ASSERT_TRUE(stream.Clean()) << stream.error;
    EXPECT_EQ(stream.traceCount, 1);
    std::vector<std::int32_t> expected = Series(0, c.expected.from, c.expected.to);
    // Trimmed, the card's values stand only where the archive had none.
    if (c.trim) {
      for (std::int32_t& sample : expected) sample += c.distortion;
    }
    EXPECT_EQ(stream.samples, expected);
    if (!at.empty()) {
      EXPECT_TRUE(RecordsKept(at, day));
    }
  }
}

// One stream has one rate: a card at another rate is refused by name with both rates, also when
// overlaps are trimmed and when only a neighbouring day holds the stream; nothing is written.
TEST_F(ForeignDayFileTest, ACardAtAnotherRateIsRefusedWhole) {
  struct Case {
    const char* name;
    std::int32_t rate;
    bool trim;
    int archivedDay;
  };
  const Case cases[] = {
      {"twice", 200, false, 100},
      {"half", 50, false, 100},
      {"twice, trimmed", 200, true, 100},
      {"half, trimmed", 50, true, 100},
      {"twice, the day before", 200, false, 99},
      {"half, the day after", 50, true, 101},
  };
  const testing::ForeignFormat format{512, 11, 1, false};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root + "/2024");
    sink.messages.clear();
    const Ticks shift = (c.archivedDay - 100) * 24 * 3600 * kTicksPerSecond;
    const std::vector<std::uint8_t> original =
        WriteForeign({{At(10, 0) + shift, At(10, 10) + shift}}, format, 0, c.archivedDay);
    EXPECT_EQ(Add(At(10, 20), At(10, 30), 0, c.trim, c.rate), PlanResult::kOtherRate);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(sink.messages[0].text, "The recording's " + std::to_string(c.rate) +
                                         " samples per second differ from the 100 samples per "
                                         "second of XY.ABC..HHZ in " +
                                         DayFile("HHZ", c.archivedDay) + "; file not archived!");
    EXPECT_EQ(ReadBytes(DayFile("HHZ", c.archivedDay)), original);
    if (c.archivedDay != 100) {
      EXPECT_FALSE(std::filesystem::exists(DayFile()));
    }
    for (const char* other : {"HHN", "HHE"}) EXPECT_FALSE(std::filesystem::exists(DayFile(other)));
  }
}

// Records added continue the day file's sequence numbers after the largest, in time order, and
// after 999999 start again at 000001; the day file's own records keep theirs.
TEST_F(ForeignDayFileTest, AddedRecordsContinueTheSequenceNumbers) {
  struct Case {
    const char* name;
    std::vector<Stretch> archived;
    Stretch card;
    int largest;  // the day file's largest number, stamped on its last record
  };
  const Case cases[] = {
      {"gap at the start", {{At(10, 10), At(10, 20)}}, {At(10, 0), At(10, 20)}, 0},
      {"gap in the middle",
       {{At(10, 0), At(10, 5)}, {At(10, 15), At(10, 20)}},
       {At(10, 0), At(10, 20)},
       0},
      {"after 999999", {{At(10, 10), At(10, 20)}}, {At(10, 0), At(10, 20)}, 999998},
  };
  const testing::ForeignFormat format{512, 11, 1, false};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root + "/2024");
    std::vector<std::uint8_t> original = WriteForeign(c.archived, format);
    if (c.largest > 0) {
      const std::string digits = std::to_string(c.largest);
      std::memcpy(original.data() + original.size() - 512, digits.data(), 6);
      WriteBytes(DayFile(), original);
    }
    const testing::DecodedStream before = testing::DecodeMseed(original);
    ASSERT_TRUE(before.Clean()) << before.error;
    int largest = 0;
    for (const testing::DecodedRecord& record : before.records) {
      largest = std::max(largest, record.sequenceNumber);
    }
    EXPECT_EQ(Add(c.card.from, c.card.to), PlanResult::kNewSamples);
    const std::vector<std::uint8_t> result = ReadBytes(DayFile());
    const testing::DecodedStream stream = testing::DecodeMseed(result);
    ASSERT_TRUE(stream.Clean()) << stream.error;
    EXPECT_EQ(stream.traceCount, 1);
    EXPECT_EQ(stream.samples, Series(0, c.card.from, c.card.to));
    EXPECT_TRUE(RecordsKept(original, result));
    int next = largest;
    std::size_t added = 0;
    for (const testing::DecodedRecord& record : stream.records) {
      if (std::search(original.begin(), original.end(), record.raw.begin(), record.raw.end()) !=
          original.end()) {
        continue;
      }
      next = next == 999999 ? 1 : next + 1;
      EXPECT_EQ(record.sequenceNumber, next);
      ++added;
    }
    EXPECT_GT(added, 1u);
  }
}

}  // namespace
}  // namespace sismova::archive
