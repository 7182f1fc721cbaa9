#include "conversion/steim2.h"

#include <cstring>

#include "platform/compiler.h"

namespace sismova {

namespace {

constexpr std::int32_t kFirstDataWord = 3;  // frame 0: word 1 is X0, word 2 is Xn
constexpr std::int32_t kMostPerWord = 7;

// The word for n differences (index n - 1): its 2-bit code in word 0, the fixed top bits (dnib)
// and the width of each difference. The first difference stands highest.
struct WordKind {
  std::uint32_t code;
  std::uint32_t top;
  std::uint32_t width;
};
constexpr WordKind kKinds[kMostPerWord] = {
    {2, 1u << 30, 30},  // code 2, dnib 01: one 30-bit difference
    {2, 2u << 30, 15},  // code 2, dnib 10: two 15-bit
    {2, 3u << 30, 10},  // code 2, dnib 11: three 10-bit
    {1, 0, 8},          // code 1: four 8-bit, no dnib
    {3, 0u << 30, 6},   // code 3, dnib 00: five 6-bit
    {3, 1u << 30, 5},   // code 3, dnib 01: six 5-bit
    {3, 2u << 30, 4},   // code 3, dnib 10: seven 4-bit; bits 28 and 29 stay clear
};

// Per word size, for each of the seven places: the mask of a difference's low bits (0 past the
// word's differences) and where it goes. Packing through the table takes no branch on the size,
// which follows the signal and would mispredict on mixed signals.
struct PackTable {
  std::uint32_t mask[kMostPerWord][kMostPerWord];
  std::uint32_t shift[kMostPerWord][kMostPerWord];
};
constexpr PackTable MakePackTable() {
  PackTable table{};
  for (std::uint32_t n = 1; n <= kMostPerWord; ++n) {
    const std::uint32_t width = kKinds[n - 1].width;
    for (std::uint32_t k = 0; k < kMostPerWord; ++k) {
      table.mask[n - 1][k] = k < n ? (width == 32 ? ~0u : (1u << width) - 1) : 0;
      table.shift[n - 1][k] = k < n ? width * (n - 1 - k) : 0;
    }
  }
  return table;
}
constexpr PackTable kPack = MakePackTable();

#if SISMOVA_VECTOR_EXTENSIONS
using Lanes8 = std::uint32_t __attribute__((vector_size(32)));
using Lanes4 = std::uint32_t __attribute__((vector_size(16)));
// The pack table as eight lanes a row, the eighth place always empty, and each shift as the power
// of two it multiplies by.
struct PackLanes {
  alignas(32) std::uint32_t mask[kMostPerWord][8];
  alignas(32) std::uint32_t scale[kMostPerWord][8];
};
constexpr PackLanes MakePackLanes() {
  PackLanes lanes{};
  for (int n = 0; n < kMostPerWord; ++n) {
    for (int k = 0; k < 8; ++k) {
      lanes.mask[n][k] = k < kMostPerWord ? kPack.mask[n][k] : 0;
      lanes.scale[n][k] = k < kMostPerWord ? 1u << kPack.shift[n][k] : 0;
    }
  }
  return lanes;
}
constexpr PackLanes kPackLanes = MakePackLanes();
#endif

// Whether the signed difference `d` fits `bits` bits.
template <int bits>
inline std::uint8_t Fits(std::uint32_t d) {
  return d + (1u << (bits - 1)) < (1u << bits);
}

// The differences of a stretch of samples and, for each position, how many of them the data word
// starting there takes: the most of 7, 6, 5, 4, 3, 2, 1 whose differences all fit 4, 5, 6, 8, 10,
// 15, 30 bits. The widths fall as the count rises, so the counts that fit are always 1 up to some
// largest: adding up which fit gives it, in loops without branches that the compiler vectorises.
class Steim2Differences {
 public:
  static constexpr std::int32_t kLength = 512;
  static constexpr std::int32_t kFrameSamples = 15 * kMostPerWord;

  // Makes sure a whole frame's positions from `i` on are worked out (or all up to the end).
  void CoverFrame(const SampleSource& samples, std::int32_t i, std::int32_t count) {
    if (end_ - i < kFrameSamples && end_ < count) Prepare(samples, i, count);
  }
  std::int32_t Sample(std::int32_t k) const { return samples_[k - start_ + 1]; }
  // Differences the word at `i` takes; 0 when the difference at `i` does not fit 30 bits.
  // From position `i` on: the differences each word takes, and the differences. The frame's
  // words follow these as pointers, so that the chain from one word's start to the next is a load
  // and an add.
  const std::uint8_t* TakeFrom(std::int32_t i) const { return take_ + (i - start_); }
  const std::uint32_t* DifferencesFrom(std::int32_t i) const { return differences_ + (i - start_); }
  // The word of the `n` differences from `d` on.
  static std::uint32_t Word(const std::uint32_t* d, std::int32_t n) {
#if SISMOVA_VECTOR_EXTENSIONS
    // The eight places at once: each difference's low bits multiplied into place (a product by
    // a power of two, which every vector unit has, where a shift by a different count in each
    // place is not), then the places ORed together.
    Lanes8 places, mask, scale;
    std::memcpy(&places, d, sizeof places);
    std::memcpy(&mask, kPackLanes.mask[n - 1], sizeof mask);
    std::memcpy(&scale, kPackLanes.scale[n - 1], sizeof scale);
    places = (places & mask) * scale;
    Lanes4 low, high;
    std::memcpy(&low, &places, sizeof low);
    std::memcpy(&high, reinterpret_cast<const char*>(&places) + sizeof low, sizeof high);
    low |= high;
    return kKinds[n - 1].top | low[0] | low[1] | low[2] | low[3];
#else
    const std::uint32_t* mask = kPack.mask[n - 1];
    const std::uint32_t* shift = kPack.shift[n - 1];
    std::uint32_t word = kKinds[n - 1].top;
    for (int k = 0; k < kMostPerWord; ++k) word |= (d[k] & mask[k]) << shift[k];
    return word;
#endif
  }
  bool AnyTooWide() const {
    return anyTooWide_;
  }

 private:
  void Prepare(const SampleSource& samples, std::int32_t start, std::int32_t count);

  std::int32_t start_ = 0;
  std::int32_t end_ = 0;
  bool anyTooWide_ = false;
  // The samples from the one before the stretch to the stretch's end and six after it.
  std::int32_t samples_[kLength + kMostPerWord];
  std::uint32_t differences_[kLength + kMostPerWord + 1];  // one more for an eight-place read
  std::uint8_t fits_[7][kLength + kMostPerWord];           // 4, 5, 6, 8, 10, 15, 30 bits
  std::uint8_t take_[kLength];
};

inline void Steim2Differences::Prepare(const SampleSource& samples, std::int32_t start,
                                       std::int32_t count) {
  start_ = start;
  const std::int32_t end = count - start > kLength ? start + kLength : count;
  end_ = end;
  const std::int32_t length = end - start;
  const std::int32_t padded = length + kMostPerWord - 1;
  const std::int32_t available = count - start < padded ? count - start : padded;
  if (start > 0) {
    samples.Read(start - 1, available + 1, samples_);
  } else {
    // Nothing precedes the first sample: its difference is 0.
    samples.Read(0, available, samples_ + 1);
    samples_[0] = samples_[1];
  }
  const std::uint32_t* s = reinterpret_cast<const std::uint32_t*>(samples_) + 1;
  for (std::int32_t j = 0; j < available; ++j) differences_[j] = s[j] - s[j - 1];
  // Past the samples the differences are 0: they fit any word and are never taken (see below).
  for (std::int32_t j = available; j <= padded; ++j) differences_[j] = 0;
  std::uint8_t tooWide = 0;
  for (std::int32_t j = 0; j < padded; ++j) {
    const std::uint32_t d = differences_[j];
    fits_[0][j] = Fits<4>(d);
    fits_[1][j] = Fits<5>(d);
    fits_[2][j] = Fits<6>(d);
    fits_[3][j] = Fits<8>(d);
    fits_[4][j] = Fits<10>(d);
    fits_[5][j] = Fits<15>(d);
    fits_[6][j] = Fits<30>(d);
    tooWide |= static_cast<std::uint8_t>(!fits_[6][j]);
  }
  anyTooWide_ = anyTooWide_ || tooWide;
  const std::uint8_t* f4 = fits_[0];
  const std::uint8_t* f5 = fits_[1];
  const std::uint8_t* f6 = fits_[2];
  const std::uint8_t* f8 = fits_[3];
  const std::uint8_t* f10 = fits_[4];
  const std::uint8_t* f15 = fits_[5];
  const std::uint8_t* f30 = fits_[6];
  for (std::int32_t j = 0; j < length; ++j) {
    const std::uint8_t seven =
        f4[j] & f4[j + 1] & f4[j + 2] & f4[j + 3] & f4[j + 4] & f4[j + 5] & f4[j + 6];
    const std::uint8_t six = f5[j] & f5[j + 1] & f5[j + 2] & f5[j + 3] & f5[j + 4] & f5[j + 5];
    const std::uint8_t five = f6[j] & f6[j + 1] & f6[j + 2] & f6[j + 3] & f6[j + 4];
    const std::uint8_t four = f8[j] & f8[j + 1] & f8[j + 2] & f8[j + 3];
    const std::uint8_t three = f10[j] & f10[j + 1] & f10[j + 2];
    const std::uint8_t two = f15[j] & f15[j + 1];
    take_[j] = static_cast<std::uint8_t>(f30[j] * (1 + two + three + four + five + six + seven));
  }
  // Never past the last sample: fewer differences fit whatever more do. Only the last six
  // positions of a recording can reach it.
  for (std::int32_t j = count - start - (kMostPerWord - 1); j < length; ++j) {
    if (j < 0) continue;
    const std::int32_t left = count - (start + j);
    if (left < take_[j]) take_[j] = static_cast<std::uint8_t>(left);
  }
}

void SetFirstSample(ConversionWorkspace& workspace, std::int32_t x0) {
  workspace.frameTable.frames[0].dwWords[1] = static_cast<std::uint32_t>(x0);
  workspace.frameTable.frames[0].nNextWord = kFirstDataWord;
}

// Clears the slots after the last filled word of frame `frameIndex` and every frame after it of
// the record, so that it reads as if cleared first.
void ClearUnfilled(ConversionWorkspace& workspace, std::int32_t frameIndex, std::int32_t word) {
  SteimFrame* frames = workspace.frameTable.frames;
  for (std::int32_t w = word; w < kWordsPerFrame; ++w) frames[frameIndex].dwWords[w] = 0;
  const std::int32_t frameCount = workspace.recordFormat.Frames();
  std::memset(frames + frameIndex + 1, 0, (frameCount - 1 - frameIndex) * sizeof(SteimFrame));
}

}  // namespace

SISMOVA_VECTOR_CLONES
Steim2Result EncodeComponentSteim2(ConversionWorkspace& workspace, const SampleSource& samples,
                                   RecordTarget& target, std::int32_t& tooWideAt) {
  EncoderState& state = workspace.encoder;
  const std::int32_t count = workspace.nSampleCount;
  const std::int32_t frameCount = workspace.recordFormat.Frames();
  state.wRecordSamples = 0;
  state.nRecordStart = 0;
  tooWideAt = -1;

  Steim2Differences differences;
  differences.CoverFrame(samples, 0, count);
  SetFirstSample(workspace, differences.Sample(0));

  std::int32_t i = 0;
  std::int32_t frameIndex = 0;
  std::int32_t w = kFirstDataWord;
  while (true) {
    SteimFrame& frame = workspace.frameTable.frames[frameIndex];
    differences.CoverFrame(samples, i, count);
    std::uint32_t codes = 0;
    const std::uint8_t* take = differences.TakeFrom(i);
    const std::uint32_t* d = differences.DifferencesFrom(i);
    for (; w < kWordsPerFrame && i < count; ++w) {
      const std::int32_t n = *take;
      if (n == 0) {
        tooWideAt = i;
        return Steim2Result::kDifferenceTooWide;
      }
      frame.dwWords[w] = Steim2Differences::Word(d, n);
      codes |= kKinds[n - 1].code << (2 * (kWordsPerFrame - 1 - w));
      i += n;
      take += n;
      d += n;
    }
    frame.dwWords[0] = codes;
    frame.nNextWord = w;
    const bool recordFull = w == kWordsPerFrame && frameIndex == frameCount - 1;
    if (i >= count || recordFull) {
      if (i >= count) ClearUnfilled(workspace, frameIndex, w);
      frame.dwWords[0] = codes;
      workspace.frameTable.frames[0].dwWords[2] =
          static_cast<std::uint32_t>(differences.Sample(i - 1));
      state.wRecordSamples = static_cast<std::int16_t>(i - state.nRecordStart);
      if (!target.WriteRecord(workspace)) return Steim2Result::kTargetRefused;
      if (i >= count) return Steim2Result::kWritten;
      state.nRecordStart = i;
      frameIndex = 0;
      w = kFirstDataWord;
      SetFirstSample(workspace, differences.Sample(i));
      continue;
    }
    ++frameIndex;
    w = 1;
  }
}

Steim2Result EncodeComponentSteim2(ConversionWorkspace& workspace, const std::int32_t* pSamples,
                                   RecordTarget& target, std::int32_t& tooWideAt) {
  return EncodeComponentSteim2(workspace, SampleArray(pSamples), target, tooWideAt);
}

bool EncodeComponentInFormat(ConversionWorkspace& workspace, const SampleSource& samples,
                             RecordTarget& target) {
  if (workspace.recordFormat.encoding == SteimEncoding::kSteim1) {
    return EncodeComponent(workspace, samples, target);
  }
  std::int32_t tooWideAt = -1;
  return EncodeComponentSteim2(workspace, samples, target, tooWideAt) == Steim2Result::kWritten;
}

bool EncodeComponentInFormat(ConversionWorkspace& workspace, const std::int32_t* pSamples,
                             RecordTarget& target) {
  return EncodeComponentInFormat(workspace, SampleArray(pSamples), target);
}

}  // namespace sismova
