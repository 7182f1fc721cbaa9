#include "fieldtools/quality_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

#include "conversion/codes.h"
#include "conversion/convert_file.h"
#include "conversion/recorder_file.h"
#include "fieldtools/day_tally.h"
#include "fieldtools/format_text.h"
#include "mseed/utc_time.h"
#include "platform/compiler.h"

namespace sismova::fieldtools {

namespace {

// The 24-bit range.
constexpr std::int32_t kLowest = -(1 << 23);
constexpr std::int32_t kHighest = (1 << 23) - 1;

// The channels a recorder file gives one station: the channel without its component letter.
std::tuple<const std::string&, const std::string&, const std::string&, std::string_view> FamilyKey(
    const StreamRecording& r) {
  return {r.network, r.station, r.location,
          std::string_view(r.channel).substr(0, r.channel.empty() ? 0 : r.channel.size() - 1)};
}

std::string NameOf(const StreamRecording& r) {
  return r.network + "." + r.station + "." + r.location + "." + r.channel;
}

int ComponentOf(const std::string& channel) {
  const char* letter = channel.empty() ? nullptr : std::strchr(kComponentLetters, channel.back());
  return letter && *letter ? static_cast<int>(letter - kComponentLetters) : -1;
}

// The sums of one block of at most 256 counts, each count low[i] + 256 high[i] of the value at
// offset i: every product of a count's part with i or i^2 fits 32 bits, so the loop runs widened
// and without a branch (built for AVX2 too, which multiplies 32-bit lanes in one instruction).
struct BlockSums {
  std::uint64_t n = 0, ni = 0, ni2 = 0;  // sum n, sum n i, sum n i^2
  std::uint64_t met = 0;                 // offsets with a count
};

SISMOVA_VECTOR_CLONES
BlockSums SumBlock(const std::uint8_t* low, const std::uint16_t* high, std::uint32_t length) {
  std::uint32_t low0 = 0, low1 = 0, low2 = 0, met = 0;
  std::uint64_t high0 = 0, high1 = 0, high2 = 0;
  for (std::uint32_t i = 0; i < length; ++i) {
    const std::uint32_t l = low[i], h = high[i];
    low0 += l;
    low1 += l * i;
    low2 += l * i * i;
    high0 += h;
    high1 += h * i;
    high2 += h * i * i;
    met += (l | h) != 0;
  }
  return {low0 + (high0 << 8), low1 + (high1 << 8), low2 + (high2 << 8), met};
}

// The same for a block whose counts have no high parts, the usual case: every sum fits 32 bits.
SISMOVA_VECTOR_CLONES
BlockSums SumLowBlock(const std::uint8_t* low, std::uint32_t length) {
  std::uint32_t n = 0, ni = 0, ni2 = 0, met = 0;
  for (std::uint32_t i = 0; i < length; ++i) {
    const std::uint32_t l = low[i];
    n += l;
    ni += l * i;
    ni2 += l * i * i;
    met += l != 0;
  }
  return {n, ni, ni2, met};
}

// The widest room the counts take at once beyond the values met, on each side that grows.
constexpr std::int32_t kRoom = 1 << 16;

}  // namespace

Uint128 Uint128::Product(std::uint64_t a, std::uint64_t b) {
  // Four 32-bit partial products.
  const std::uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
  const std::uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
  const std::uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh;
  const std::uint64_t highLow = aHigh * bLow, highHigh = aHigh * bHigh;
  const std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
  Uint128 product;
  product.low = (middle << 32) | (lowLow & 0xFFFFFFFFu);
  product.high = highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
  return product;
}

Uint128& Uint128::operator+=(const Uint128& other) {
  const std::uint64_t low0 = low;
  low += other.low;
  high += other.high + (low < low0 ? 1 : 0);
  return *this;
}

Uint128 Uint128::operator-(const Uint128& other) const {
  Uint128 difference;
  difference.low = low - other.low;
  difference.high = high - other.high - (low < other.low ? 1 : 0);
  return difference;
}

Uint128 Uint128::Times(std::uint64_t factor) const {
  Uint128 product = Product(low, factor);
  product.high += high * factor;
  return product;
}

Uint128 Uint128::DividedBy(std::uint64_t divisor, std::uint64_t& remainder) const {
  // Bit by bit: a division per stream-day, not per sample. The running remainder stays below
  // the divisor, so it is shifted as a 65-bit number.
  Uint128 quotient;
  std::uint64_t rest = 0;
  for (int bit = 127; bit >= 0; --bit) {
    const bool carry = (rest >> 63) != 0;
    const std::uint64_t next = bit >= 64 ? (high >> (bit - 64)) & 1 : (low >> bit) & 1;
    rest = (rest << 1) | next;
    if (carry || rest >= divisor) {
      rest -= divisor;
      if (bit >= 64) {
        quotient.high |= std::uint64_t{1} << (bit - 64);
      } else {
        quotient.low |= std::uint64_t{1} << bit;
      }
    }
  }
  remainder = rest;
  return quotient;
}

double Uint128::ToDouble() const {
  return static_cast<double>(high) * 18446744073709551616.0 + static_cast<double>(low);
}

void DaySampleCounter::Positions::Include(std::uint32_t from, std::uint32_t to) {
  if (to <= from) return;
  if (Empty()) {
    first = from;
    end = to;
  } else {
    first = std::min(first, from);
    end = std::max(end, to);
  }
}

bool DaySampleCounter::Cover(std::int32_t value) {
  if (value < kLowest || value > kHighest) return false;
  const std::int32_t top = base_ + static_cast<std::int32_t>(values_) - 1;
  std::int32_t from = value, to = value;
  if (values_ > 0) {
    from = std::min(from, base_);
    to = std::max(to, top);
  }
  // Room on the side that grew, half as much again and a fixed measure more, so that a day of
  // slowly widening values is copied a few times, not at every new extreme: it costs address
  // space only, the pages being mapped when a count first touches them.
  const std::int32_t room = (to - from) / 2 + kRoom;
  if (values_ == 0 || from < base_) from = std::max(kLowest, from - room);
  if (values_ == 0 || to > top) to = std::min(kHighest, to + room);
  const auto values = static_cast<std::uint32_t>(to - from + 1);
  platform::LargeBlock lows = platform::LargeBlock::Allocate(values * sizeof(Low));
  platform::LargeBlock highs = platform::LargeBlock::Allocate(values * sizeof(High));
  if (!lows || !highs) return false;
  const auto shift = static_cast<std::uint32_t>(values_ > 0 ? base_ - from : 0);
  if (!met_.Empty()) {
    std::memcpy(lows.data() + (shift + met_.first) * sizeof(Low), Lows() + met_.first,
                (met_.end - met_.first) * sizeof(Low));
    met_ = {met_.first + shift, met_.end + shift};
  }
  if (!highsMet_.Empty()) {
    std::memcpy(highs.data() + (shift + highsMet_.first) * sizeof(High), Highs() + highsMet_.first,
                (highsMet_.end - highsMet_.first) * sizeof(High));
    highsMet_ = {highsMet_.first + shift, highsMet_.end + shift};
  }
  lows_ = std::move(lows);
  highs_ = std::move(highs);
  base_ = from;
  values_ = values;
  return true;
}

void DaySampleCounter::Carry(std::uint32_t at) {
  highsMet_.Include(at, at + 1);
  if (++Highs()[at] == 0) ++carries_[base_ + static_cast<std::int32_t>(at)];
}

void DaySampleCounter::Uncount(std::int32_t value) {
  const std::uint32_t at = IndexOf(value);
  if (Lows()[at]-- == 0 && Highs()[at]-- == 0) --carries_[value];
}

std::uint64_t DaySampleCounter::CountOf(std::int32_t value) const {
  const std::uint32_t at = IndexOf(value);
  if (at >= values_) return 0;
  const auto carried = carries_.find(value);
  return CountAt(at) + (carried == carries_.end() ? 0 : carried->second << kCarryBits);
}

bool DaySampleCounter::Add(const std::int32_t* samples, std::size_t count) {
  return count == 0 || Add(samples, count, ExtremesOf(samples, static_cast<std::int64_t>(count)));
}

bool DaySampleCounter::Add(const std::int32_t* samples, std::size_t count, SampleExtremes within) {
  if (count == 0) return true;
  // The counts cover every sample before any is counted, and the loop below is the increments
  // alone.
  if ((IndexOf(within.lowest) >= values_ && !Cover(within.lowest)) ||
      (IndexOf(within.highest) >= values_ && !Cover(within.highest))) {
    return false;
  }
  met_.Include(IndexOf(within.lowest), IndexOf(within.highest) + 1);
  // The address of value 0's count, whether or not the counts cover it: each sample's count is
  // then at that address plus the sample, one addition the processor makes in the address
  // itself. Computed as a number, since no pointer may point there.
  const std::uintptr_t zero =
      reinterpret_cast<std::uintptr_t>(Lows()) - static_cast<std::uintptr_t>(std::intptr_t{base_});
  auto countOne = [this, zero](std::int32_t sample) {
    Low& n = *reinterpret_cast<Low*>(zero + static_cast<std::uintptr_t>(std::intptr_t{sample}));
    if (++n == 0) [[unlikely]] {
      Carry(IndexOf(sample));
    }
  };
  // Four a turn: the loop's own work shared.
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    countOne(samples[i]);
    countOne(samples[i + 1]);
    countOne(samples[i + 2]);
    countOne(samples[i + 3]);
  }
  for (; i < count; ++i) countOne(samples[i]);
  total_ += count;
  return true;
}

bool DaySampleCounter::AddGroups(DaySampleCounter* counters, const SampleGroupReader& groups,
                                 std::size_t count) {
  // The three components together: each group's bytes are read once, and the three counts'
  // increments overlap.
  DaySampleCounter &z = counters[0], &n = counters[1], &e = counters[2];
  Low *zCounts = z.Lows(), *nCounts = n.Lows(), *eCounts = e.Lows();
  const SampleGroupReader reader = groups;  // kept in registers through the loop
  std::int32_t lowest[3] = {kHighest, kHighest, kHighest};
  std::int32_t highest[3] = {kLowest, kLowest, kLowest};
  for (std::size_t i = 0; i < count; ++i) {
    std::int32_t samples[3];
    reader.Read(i, samples);
    std::uint32_t zAt = z.IndexOf(samples[0]), nAt = n.IndexOf(samples[1]),
                  eAt = e.IndexOf(samples[2]);
    if ((zAt >= z.values_) | (nAt >= n.values_) | (eAt >= e.values_)) [[unlikely]] {
      for (int c = 0; c < 3; ++c) {
        if (counters[c].IndexOf(samples[c]) < counters[c].values_) continue;
        // The positions met so far, which the counts keep as they grow.
        if (i > 0) {
          counters[c].met_.Include(counters[c].IndexOf(lowest[c]),
                                   counters[c].IndexOf(highest[c]) + 1);
        }
        if (!counters[c].Cover(samples[c])) {
          for (std::size_t j = 0; j < i; ++j) {
            std::int32_t earlier[3];
            reader.Read(j, earlier);
            for (int d = 0; d < 3; ++d) counters[d].Uncount(earlier[d]);
          }
          return false;
        }
      }
      zCounts = z.Lows();
      nCounts = n.Lows();
      eCounts = e.Lows();
      zAt = z.IndexOf(samples[0]);
      nAt = n.IndexOf(samples[1]);
      eAt = e.IndexOf(samples[2]);
    }
    if (++zCounts[zAt] == 0) [[unlikely]] {
      z.Carry(zAt);
    }
    if (++nCounts[nAt] == 0) [[unlikely]] {
      n.Carry(nAt);
    }
    if (++eCounts[eAt] == 0) [[unlikely]] {
      e.Carry(eAt);
    }
    for (int c = 0; c < 3; ++c) {
      lowest[c] = std::min(lowest[c], samples[c]);
      highest[c] = std::max(highest[c], samples[c]);
    }
  }
  for (int c = 0; c < 3; ++c) {
    if (count > 0) {
      counters[c].met_.Include(counters[c].IndexOf(lowest[c]), counters[c].IndexOf(highest[c]) + 1);
    }
    counters[c].total_ += count;
  }
  return true;
}

bool DaySampleCounter::Merge(DaySampleCounter& other) {
  if (other.total_ == 0) return true;
  // Only the values `other` met, not the room it keeps: these counts would otherwise grow by
  // that room at every merge.
  std::uint32_t first = 0, end = 0;
  other.MetRange(first, end);
  const std::uint32_t last = end - 1;
  const std::int32_t lowest = other.base_ + static_cast<std::int32_t>(first);
  const std::int32_t highest = other.base_ + static_cast<std::int32_t>(last);
  if ((IndexOf(lowest) >= values_ && !Cover(lowest)) ||
      (IndexOf(highest) >= values_ && !Cover(highest))) {
    return false;
  }
  // Theirs from `first` to `last`, and these at the same values from `at` on.
  const std::uint32_t at = IndexOf(lowest);
  const std::uint32_t length = last - first + 1;
  met_.Include(at, at + length);
  const Low* theirLows = other.Lows() + first;
  Low* lows = Lows() + at;
  // The low parts added in a pass the compiler widens when none passes 255, as for the workers'
  // shares of a day at low rates; otherwise value by value, carrying into the high parts.
  unsigned wraps = 0;
  for (std::uint32_t i = 0; i < length; ++i)
    wraps |= (unsigned{lows[i]} + theirLows[i]) >> kLowBits;
  if (wraps == 0) {
    for (std::uint32_t i = 0; i < length; ++i) lows[i] = static_cast<Low>(lows[i] + theirLows[i]);
  } else {
    for (std::uint32_t i = 0; i < length; ++i) {
      const unsigned low = unsigned{lows[i]} + theirLows[i];
      lows[i] = static_cast<Low>(low);
      if (low >> kLowBits) Carry(at + i);
    }
  }
  // Their high parts, where they have any.
  const Positions theirs = other.highsMet_;
  for (std::uint32_t j = std::max(theirs.first, first); j < std::min(theirs.end, end); ++j) {
    const std::uint32_t high = other.Highs()[j];
    if (high == 0) continue;
    const std::uint32_t mine = at + (j - first);
    const std::uint32_t sum = std::uint32_t{Highs()[mine]} + high;
    Highs()[mine] = static_cast<High>(sum);
    highsMet_.Include(mine, mine + 1);
    if (sum > std::numeric_limits<High>::max()) ++carries_[base_ + static_cast<std::int32_t>(mine)];
  }
  for (const auto& [value, carried] : other.carries_) carries_[value] += carried;
  total_ += other.total_;
  other.ClearRange(first, end);
  return true;
}

void DaySampleCounter::Clear() {
  ClearRange(met_.first, met_.end);
}

void DaySampleCounter::ClearRange(std::uint32_t first, std::uint32_t end) {
  if (end > first) std::memset(Lows() + first, 0, (end - first) * sizeof(Low));
  if (!highsMet_.Empty()) {
    std::memset(Highs() + highsMet_.first, 0, (highsMet_.end - highsMet_.first) * sizeof(High));
  }
  met_ = {};
  highsMet_ = {};
  total_ = 0;
  carries_.clear();
}

void DaySampleCounter::MetRange(std::uint32_t& first, std::uint32_t& end) const {
  const Low* lows = Lows();
  const High* highs = Highs();
  Positions met;
  // The low parts met, found from the ends of met_ inwards, eight values at a time: met_ may be
  // wider than what is left (counts taken back).
  constexpr std::uint32_t kStep = 8;
  auto noneMet = [lows](std::uint32_t at) {
    std::uint64_t eight;
    static_assert(sizeof eight == kStep * sizeof(Low));
    std::memcpy(&eight, lows + at, sizeof eight);
    return eight == 0;
  };
  std::uint32_t from = met_.first, to = met_.end;
  if (!met_.Empty()) {
    while (from + kStep <= to && noneMet(from)) from += kStep;
    while (from < to && lows[from] == 0) ++from;
    while (to >= from + kStep && noneMet(to - kStep)) to -= kStep;
    while (to > from && lows[to - 1] == 0) --to;
    met.Include(from, to);
  }
  // Counts that came round to 0 in their low part, kept in the high part or beyond.
  from = highsMet_.first;
  to = highsMet_.end;
  while (from < to && highs[from] == 0) ++from;
  while (to > from && highs[to - 1] == 0) --to;
  met.Include(from, to);
  for (const auto& [value, carried] : carries_) {
    if (carried != 0) met.Include(IndexOf(value), IndexOf(value) + 1);
  }
  first = met.first;
  end = met.end;
}

SampleStatistics DaySampleCounter::Take() {
  SampleStatistics s;
  if (total_ == 0) {
    Clear();
    return s;
  }
  s.count = total_;
  const Low* lows = Lows();
  const High* highs = Highs();
  std::uint32_t first = 0, end = 0;
  MetRange(first, end);
  s.min = base_ + static_cast<std::int32_t>(first);
  s.max = base_ + static_cast<std::int32_t>(end - 1);

  // The sums and the distinct values, a block of 256 values at a time. Within a block a value is
  // the block's first, v0, plus an offset i below 256, and the block's sums go into the day's
  // exactly: sum n(v0 + i) = v0 sum n + sum ni, and sum n(v0 + i)^2 = v0^2 sum n + 2 v0 sum ni
  // + sum ni^2. Each block's count is kept for the median. Only the blocks that reach the busiest
  // values read high parts.
  constexpr std::uint32_t kBlock = 256;
  std::vector<std::uint64_t> blockCounts;
  blockCounts.reserve((end - first) / kBlock + 1);
  for (std::uint32_t from = first; from < end; from += kBlock) {
    const std::uint32_t length = std::min(kBlock, end - from);
    const bool anyHigh = highsMet_.first < from + length && from < highsMet_.end;
    const BlockSums block =
        anyHigh ? SumBlock(lows + from, highs + from, length) : SumLowBlock(lows + from, length);
    s.unique += block.met;
    blockCounts.push_back(block.n);
    const std::int64_t v0 = std::int64_t{base_} + from;
    s.sum += v0 * static_cast<std::int64_t>(block.n) + static_cast<std::int64_t>(block.ni);
    const auto magnitude = static_cast<std::uint64_t>(v0 < 0 ? -v0 : v0);
    Uint128 squares = Uint128::Product(magnitude * magnitude, block.n);
    squares += Uint128{0, block.ni2};
    const Uint128 cross = Uint128::Product(2 * magnitude, block.ni);
    // A block's sum of squares is never negative, whatever the sign of v0.
    if (v0 < 0) {
      squares = squares - cross;
    } else {
      squares += cross;
    }
    s.sumOfSquares += squares;
  }
  for (const auto& [value, carried] : carries_) {
    if (carried == 0) continue;
    const std::uint64_t n = carried << kCarryBits;
    s.sum += std::int64_t{value} * static_cast<std::int64_t>(n);
    const auto magnitude = static_cast<std::uint64_t>(std::abs(std::int64_t{value}));
    s.sumOfSquares += Uint128::Product(magnitude * magnitude, n);
    // A count that came round to 0 exactly.
    s.unique += CountAt(IndexOf(value)) == 0;
    blockCounts[(IndexOf(value) - first) / kBlock] += n;
  }
  // The 24-bit values at full scale (IsFullScaleSample).
  for (const std::int32_t limit : {kLowest, -kFullScale, kFullScale}) s.clipped += CountOf(limit);

  // The median: the ranks of the middle sample, or of the two middle ones for an even count,
  // found from the smallest value up, whole blocks at a time up to the one that holds the lower.
  const std::uint64_t lowerMiddle = (total_ - 1) / 2, upperMiddle = total_ / 2;
  std::uint64_t below = 0;
  std::uint32_t at = first;
  for (const std::uint64_t n : blockCounts) {
    if (below + n > lowerMiddle) break;
    below += n;
    at += kBlock;
  }
  for (; at < end && below <= upperMiddle; ++at) {
    const std::uint64_t n = CountOf(base_ + static_cast<std::int32_t>(at));
    const std::int32_t value = base_ + static_cast<std::int32_t>(at);
    if (below <= lowerMiddle && lowerMiddle < below + n) s.twiceMedian += value;
    if (below <= upperMiddle && upperMiddle < below + n) s.twiceMedian += value;
    below += n;
  }
  // Nothing lies outside the values met.
  ClearRange(first, end);
  return s;
}

std::string StreamDayMetrics::Name() const {
  return network + "." + station + "." + location + "." + channel;
}

void DayHealth::Add(const DayHealth& other) {
  clockLocked += other.clockLocked;
  suspectTimeTag += other.suspectTimeTag;
  timingCorrection += other.timingCorrection;
  timingQualitySum += other.timingQualitySum;
  timingQualityRecords += other.timingQualityRecords;
}

std::vector<StreamDayMetrics> MetricsRowsOf(const std::vector<StreamAvailability>& streams,
                                            const DayStatistics& statistics) {
  std::vector<StreamDayMetrics> metrics;
  for (const StreamAvailability& s : streams) {
    for (const DayRow& row : s.days) {
      StreamDayMetrics m;
      m.network = s.network;
      m.station = s.station;
      m.location = s.location;
      m.channel = s.channel;
      m.day = row.day;
      m.coveredMicros = row.coveredMicros;
      for (const Junction& gap : s.gaps) {
        if (DayOf(gap.startMicros) != row.day) continue;
        ++m.gaps;
        m.maxGapMicros = std::max(m.maxGapMicros, gap.endMicros - gap.startMicros);
      }
      for (const Junction& overlap : s.overlaps) {
        if (DayOf(overlap.startMicros) != row.day) continue;
        ++m.overlaps;
        m.maxOverlapMicros = std::max(m.maxOverlapMicros, overlap.endMicros - overlap.startMicros);
      }
      const auto found = statistics.find({s.Name(), row.day});
      if (found != statistics.end()) m.samples = found->second;
      metrics.push_back(std::move(m));
    }
  }
  return metrics;
}

std::string BuildQualityMetrics(const std::vector<StreamAvailability>& streams,
                                const std::vector<StreamRecording>& recordings,
                                RecordedSamples& source, std::vector<StreamDayMetrics>& metrics,
                                const DayTally* tally) {
  // The statistics of every stream-day, by stream name and day.
  DayStatistics statistics;

  // A recorder file gives a family of channels (Z, N, E) the same times: its days are read once,
  // for all of them.
  std::vector<const StreamRecording*> sorted;
  for (const StreamRecording& r : recordings) sorted.push_back(&r);
  std::sort(sorted.begin(), sorted.end(), [](const StreamRecording* a, const StreamRecording* b) {
    const auto keyA = FamilyKey(*a), keyB = FamilyKey(*b);
    return std::tie(keyA, a->path, a->channel) < std::tie(keyB, b->path, b->channel);
  });
  DaySampleCounter counters[kComponentCount];
  for (std::size_t first = 0; first < sorted.size();) {
    std::size_t last = first;
    while (last < sorted.size() && FamilyKey(*sorted[last]) == FamilyKey(*sorted[first])) ++last;

    // Each file's share of each day: the file (its first stream), its first sample, how many.
    struct Share {
      std::size_t file;
      std::int64_t firstSample, count;
    };
    std::map<std::int64_t, std::vector<Share>> days;
    std::vector<std::vector<const StreamRecording*>> files;  // the streams of each file
    for (std::size_t i = first; i < last; ++i) {
      const StreamRecording& r = *sorted[i];
      if (!files.empty() && files.back().front()->path == r.path) {
        files.back().push_back(&r);
        continue;
      }
      files.push_back({&r});
      for (const DayShare& share : DaySharesOf(r)) {
        days[share.day].push_back({files.size() - 1, share.first, share.count});
      }
    }

    std::map<int, std::string> channels;  // the family's streams, by component
    for (std::size_t i = first; i < last; ++i) {
      const int component = ComponentOf(sorted[i]->channel);
      if (component < 0) return NameOf(*sorted[i]) + ": no component letter";
      channels.emplace(component, NameOf(*sorted[i]));
    }

    const std::string family = FamilyOf(*sorted[first]);
    std::size_t open = files.size();  // none yet
    for (const auto& [day, shares] : days) {
      if (tally) {
        // Counted as the batch converted, from exactly these files: nothing to read again.
        std::vector<std::string> paths;
        for (const Share& share : shares) paths.push_back(files[share.file].front()->path);
        std::sort(paths.begin(), paths.end());
        std::vector<std::pair<const std::string*, const SampleStatistics*>> counted;
        for (const auto& [component, name] : channels) {
          const SampleStatistics* s = tally->Counted(family, day, component, paths);
          if (!s) break;
          counted.emplace_back(&name, s);
        }
        if (counted.size() == channels.size()) {
          for (const auto& [name, s] : counted) {
            if (s->count > 0) statistics[{*name, day}] = *s;
          }
          continue;
        }
      }
      for (const Share& share : shares) {
        const std::vector<const StreamRecording*>& streamsOfFile = files[share.file];
        if (share.file != open) {
          const std::string reason = source.Open(*streamsOfFile.front());
          if (!reason.empty()) return streamsOfFile.front()->path + ": " + reason;
          open = share.file;
        }
        const std::string cannot = streamsOfFile.front()->path + ": the samples cannot be counted";
        if (streamsOfFile.size() == kComponentCount) {
          if (!source.CountGroups(counters, share.firstSample, share.count)) return cannot;
          continue;
        }
        for (const StreamRecording* stream : streamsOfFile) {
          const int component = ComponentOf(stream->channel);
          if (!source.CountComponent(counters[component], component, share.firstSample,
                                     share.count)) {
            return cannot;
          }
        }
      }
      for (const auto& [component, name] : channels) {
        SampleStatistics taken = counters[component].Take();
        if (taken.count > 0) statistics[{name, day}] = taken;
      }
    }
    first = last;
  }

  metrics = MetricsRowsOf(streams, statistics);
  return {};
}

RecorderFileSamples::RecorderFileSamples() = default;
RecorderFileSamples::~RecorderFileSamples() = default;

std::string RecorderFileSamples::Open(const StreamRecording& recording) {
  BufferingSink sink;
  if (!workspace_) {
    auto workspace = std::make_unique<ConversionWorkspace>();
    if (!AllocateWorkspace(*workspace, sink)) return "Out of memory!";
    workspace_ = std::move(workspace);
  }
  ConversionWorkspace& w = *workspace_;
  if (!SetFilePath(w, recording.path)) return "the path is too long";
  sink.Begin(recording.path);
  // The station as written: a file converted under the user's station code may hold one that
  // could not be taken.
  if (LoadAndCheckFile(w, sink, {true, recording.station})) {
    const std::vector<StoredMessage> messages = sink.Take();
    std::string reason = "cannot be read again";
    if (!messages.empty()) {
      reason += ": " + messages.front().text;
      if (!messages.front().detail.empty()) reason += " " + messages.front().detail;
    }
    return reason;
  }
  const Recording& loaded = w.recording;
  const std::int64_t startMicros = loaded.startTicks * (kMicrosPerSecond / kTicksPerSecond);
  if (startMicros != recording.startMicros || loaded.sampleRate != recording.sampleRate ||
      loaded.samples != recording.samples) {
    return "changed since it was converted";
  }
  return {};
}

bool RecordedSamples::CountGroups(DaySampleCounter* counters, std::int64_t first,
                                  std::int64_t count) {
  for (int c = 0; c < static_cast<int>(kComponentCount); ++c) {
    if (!CountComponent(counters[c], c, first, count)) return false;
  }
  return true;
}

bool RecordedSamples::CountComponent(DaySampleCounter& counter, int component, std::int64_t first,
                                     std::int64_t count) {
  constexpr std::int32_t kStretch = 4096;
  std::int32_t stretch[kStretch];
  for (std::int64_t at = 0; at < count; at += kStretch) {
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(kStretch, count - at));
    Read(component, first + at, n, stretch);
    if (!counter.Add(stretch, static_cast<std::size_t>(n))) return false;
  }
  return true;
}

bool RecorderFileSamples::CountGroups(DaySampleCounter* counters, std::int64_t first,
                                      std::int64_t count) {
  return DaySampleCounter::AddGroups(
      counters, SampleGroupReader(*workspace_, static_cast<std::int32_t>(first)),
      static_cast<std::size_t>(count));
}

void RecorderFileSamples::Read(int component, std::int64_t first, std::int32_t count,
                               std::int32_t* samples) {
  DecodeSamples(*workspace_, static_cast<std::uint8_t>(component), static_cast<std::int32_t>(first),
                count, samples);
}

}  // namespace sismova::fieldtools
