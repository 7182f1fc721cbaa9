// The one reader of MiniSEED records: any day file's, whatever wrote it, and this program's own
// outputs in every format it writes. It reads SEED 2.4 data records with
// blockette 1000, 256 to 8192 bytes long, in either byte order, holding Steim-1, Steim-2, 16-bit
// or 32-bit integer samples. A day file is outside input: every offset is checked against the
// record and the file before it is read, and what cannot be read is said, never guessed.
//
// It stands apart from the field tools' reader (fieldtools/mseed_decoder), which stays the
// independent check of the records this converter writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mseed/record_format.h"

namespace sismova::mseed {

// Blockette 1000's encodings this reader decodes.
inline constexpr int kEncodingInt16 = 1;
inline constexpr int kEncodingInt32 = 3;
inline constexpr int kEncodingSteim1 = static_cast<int>(SteimEncoding::kSteim1);
inline constexpr int kEncodingSteim2 = static_cast<int>(SteimEncoding::kSteim2);

// The most samples a record can hold: 8192 bytes of Steim-2, seven differences a word.
inline constexpr std::size_t kMaxReadSamples = 127 * 15 * 7;

struct RecordFacts {
  std::size_t length = 0;  // bytes, from blockette 1000
  int encoding = 0;
  ByteOrder headerOrder = ByteOrder::kBig;  // of the fixed section, by its year and day
  ByteOrder dataOrder = ByteOrder::kBig;    // of the data, blockette 1000's word order
  // The first sample's time in microseconds since 1970: the header's start time, plus the time
  // correction when the activity flags say it was not applied yet, plus blockette 1001's
  // microseconds.
  std::int64_t startMicroseconds = 0;
  std::int16_t rateFactor = 0;
  std::int16_t rateMultiplier = 0;
  double rate = 0;  // samples per second, the nominal rate of factor and multiplier
  std::int64_t sampleCount = 0;
  std::size_t dataOffset = 0;
  char quality = 0;
  // The state of health the record states of itself: the activity, I/O and clock, and data
  // quality flags of the fixed section, its time correction (0.0001 s), and blockette 1001's
  // timing quality (0 to 100 %) when it has that blockette.
  std::uint8_t activityFlags = 0;
  std::uint8_t ioClockFlags = 0;
  std::uint8_t dataQualityFlags = 0;
  std::int32_t timeCorrection = 0;
  std::optional<int> timingQuality;
  std::string network, station, location, channel;  // without their padding

  // The format records added beside this one take: its own when it is one this converter writes
  // (Steim-1 or Steim-2, header and data in one byte order), else nothing.
  std::optional<RecordFormat> WritableFormat() const;
};

// Reads the header of the record at `record`, `available` bytes of which are there (the rest of
// the day file): byte order, blockette chain (each blockette's place checked, blockette 1000
// required, 1001's microseconds taken, every other type skipped), length, encoding, times.
// Returns an empty text when the record can be read; otherwise why not ("no blockette 1000",
// "floating-point samples (encoding 4)", ...). Nothing outside `available` bytes is read.
std::string ReadRecordFacts(const std::uint8_t* record, std::size_t available, RecordFacts& facts);

// Decodes the samples of the record `facts` describe (facts.length bytes at `record`) into
// `samples`, resized to the sample count. Steim frames must hold exactly the count (with the last
// sample equal to Xn) and no difference code may be one the format leaves undefined. Returns an
// empty text when sound, else why not.
std::string DecodeRecordSamples(const std::uint8_t* record, const RecordFacts& facts,
                                std::vector<std::int32_t>& samples);

// Reads the header of every record of a whole day file held in `bytes`: one RecordFacts each, in
// file order, the records back to back. Returns an empty text, or "record N: why" for the first
// record it cannot read (N from 1).
std::string ReadRecordsOf(const std::uint8_t* bytes, std::size_t size,
                          std::vector<RecordFacts>& records);

}  // namespace sismova::mseed
