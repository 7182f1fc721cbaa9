#include "conversion/steim1.h"

#include <cstring>

#include "platform/compiler.h"

namespace sismova {

namespace {

// The 2-bit codes of word 0; 0 marks word 0, X0, Xn and unfilled slots.
enum SteimCode : std::uint32_t {
  kCodeFour8Bit = 1,  // four 8-bit differences
  kCodeTwo16Bit = 2,  // two 16-bit differences
  kCodeOne32Bit = 3,  // one 32-bit difference
};

constexpr std::int32_t kFirstDataWord = 3;  // frame 0: word 1 is X0, word 2 is Xn

// The differences of a stretch of samples, sorted out ahead of the walk: for each position, the
// 2-bit code of the data word that would start there and how many samples it takes, plus the
// differences' low bytes and halves that word is read from. Working out a stretch at a time in
// plain loops lets the compiler run them vectorised and without branches, so that walking from
// word to word is nothing but loads: deciding word by word with branches would mispredict about
// every fourth word of ordinary noise and on almost every word of mixed signals.
class PackedDifferences {
 public:
  static constexpr std::int32_t kLength = 512;
  // A frame holds at most 15 data words of at most 4 samples each.
  static constexpr std::int32_t kFrameSamples = 60;

  // Makes sure that a whole frame's positions from `i` on are worked out (or all up to the end).
  void CoverFrame(const SampleSource& samples, std::int32_t i, std::int32_t count) {
    if (end_ - i < kFrameSamples && end_ < count) Prepare(samples, i, count);
  }

  // Sample k, for k from the position before the stretch's start to the last sample read: the
  // samples around any position the walk reaches and, once the stretch ends the component, the
  // last one.
  std::int32_t Sample(std::int32_t k) const { return samples_[k - start_ + 1]; }

  // Fills words `first` to `last` - 1 of `frame` with the words from position `i` on, stopping
  // early at the end of the samples; sets word 0 and nNextWord. Returns the position after the
  // last word filled.
  std::int32_t FillFrame(SteimFrame& frame, std::int32_t first, std::int32_t last,
                         std::int32_t i) const;

  // The word starting at position `i` and its code, for the slot that closes a full record.
  std::uint32_t Code(std::int32_t i) const { return codes_[i - start_]; }
  std::uint32_t Word(std::int32_t i) const { return WordAt(i - start_, Code(i)); }

 private:
  // The data word of entry j, packed first difference lowest: four 8-bit differences are four
  // consecutive low bytes, two 16-bit ones two consecutive low halves, read as one little-endian
  // word. Past the end of the samples the differences read as 0, so that three 8-bit differences
  // leave the top byte clear.
  std::uint32_t WordAt(std::int32_t j, std::uint32_t code) const {
    std::uint32_t four8, two16;
    std::memcpy(&four8, &low8_[j], sizeof four8);
    std::memcpy(&two16, &low16_[j], sizeof two16);
    // Chosen by masks, not branches: the codes follow the signal, so a branch on them would
    // mispredict on about every other word of mixed signals.
    const std::uint32_t is8 = 0u - static_cast<std::uint32_t>(code == kCodeFour8Bit);
    const std::uint32_t is16 = 0u - static_cast<std::uint32_t>(code == kCodeTwo16Bit);
    return (four8 & is8) | (two16 & is16) | (differences_[j] & ~(is8 | is16));
  }

  // Works out positions `start` to min(start + kLength, count) - 1.
  void Prepare(const SampleSource& samples, std::int32_t start, std::int32_t count);

  std::int32_t start_ = 0;
  std::int32_t end_ = 0;
  // The samples from the one before the stretch (0 before the first) to the stretch's end and the
  // three after it, as far as there are any.
  std::int32_t samples_[kLength + 4];
  // Differences as unsigned values so that sample jumps wrap instead of overflowing.
  std::uint32_t differences_[kLength + 3];
  std::uint8_t codes_[kLength];
  std::uint8_t steps_[kLength + 4];  // samples taken by the word at each position
  // Samples taken by the word at each position and the word after it: the walk then waits on one
  // load per two words instead of one per word, which is what bounds it on 32-bit-heavy signals.
  std::uint8_t pairSteps_[kLength];
  std::uint8_t fits8_[kLength + 3];
  std::uint8_t low8_[kLength + 3];  // the differences' low bytes and low halves
  std::uint16_t low16_[kLength + 3];
  std::uint8_t fits16_[kLength + 3];
};

inline bool Fits8(std::uint32_t d) {
  return d + 128u < 256u;
}
inline bool Fits16(std::uint32_t d) {
  return d + 32768u < 65536u;
}

// Inline: within EncodeComponent the compiler sees the whole object and vectorises every loop
// here; out of line it left the pair loop scalar, a third more instructions for the encoder.
inline void PackedDifferences::Prepare(const SampleSource& samples, std::int32_t start,
                                       std::int32_t count) {
  start_ = start;
  const std::int32_t end = count - start > kLength ? start + kLength : count;
  end_ = end;
  const std::int32_t length = end - start;
  // The difference of sample k is sample k - sample k - 1; before the first sample stands 0.
  const std::int32_t available = count - start < length + 3 ? count - start : length + 3;
  if (start > 0) {
    samples.Read(start - 1, available + 1, samples_);
  } else {
    samples_[0] = 0;
    samples.Read(0, available, samples_ + 1);
  }
  const std::uint32_t* s = reinterpret_cast<const std::uint32_t*>(samples_) + 1;
  differences_[0] = s[0] - s[-1];
  for (std::int32_t j = 1; j < available; ++j) differences_[j] = s[j] - s[j - 1];
  for (std::int32_t j = available; j < length + 3; ++j) differences_[j] = 0;
  // Which differences fit 8 and 16 bits, one byte each, so that the choice below combines
  // sixteen positions per vector operation.
  for (std::int32_t j = 0; j < length + 3; ++j) {
    fits8_[j] = differences_[j] + 128u < 256u;
    fits16_[j] = differences_[j] + 32768u < 65536u;
    low8_[j] = static_cast<std::uint8_t>(differences_[j]);
    low16_[j] = static_cast<std::uint16_t>(differences_[j]);
  }

  // Positions with three more samples after them: four 8-bit differences if they all fit, else
  // two 16-bit ones if the first two fit, else one 32-bit one. An 8-bit value fits 16 bits too.
  // Only the choice is made here, for every position; the word is put together for the positions
  // the walk lands on.
  const std::int32_t full = count - 3 - start < length ? count - 3 - start : length;
  for (std::int32_t j = 0; j < full; ++j) {
    const std::uint8_t four8 = fits8_[j] & fits8_[j + 1] & fits8_[j + 2] & fits8_[j + 3];
    const std::uint8_t two16 = fits16_[j] & fits16_[j + 1];
    codes_[j] = static_cast<std::uint8_t>(kCodeOne32Bit - two16 - four8);
    steps_[j] = static_cast<std::uint8_t>(1 + two16 + 2 * four8);
  }
  // Fewer than four samples left: the same rules with the end of the samples as a stop.
  for (std::int32_t j = full < 0 ? 0 : full; j < length; ++j) {
    const std::int32_t left = count - (start + j);
    const std::uint32_t d0 = differences_[j];
    const std::uint32_t d1 = left > 1 ? differences_[j + 1] : 0;
    const std::uint32_t d2 = left > 2 ? differences_[j + 2] : 0;
    if (left == 3 && Fits8(d0) && Fits8(d1) && Fits8(d2)) {
      codes_[j] = kCodeFour8Bit;
      steps_[j] = 3;
    } else if (left >= 2 && Fits16(d0) && Fits16(d1)) {
      codes_[j] = kCodeTwo16Bit;
      steps_[j] = 2;
    } else {
      codes_[j] = kCodeOne32Bit;
      steps_[j] = 1;
    }
  }
  // Past the stretch a pair is never taken; the padding only keeps the loop below defined.
  for (std::int32_t j = length; j < length + 4; ++j) steps_[j] = 1;
  for (std::int32_t j = 0; j < length; ++j) {
    const std::uint8_t step = steps_[j];
    std::uint8_t next = steps_[j + 1];
    next = step == 2 ? steps_[j + 2] : next;
    next = step == 3 ? steps_[j + 3] : next;
    next = step == 4 ? steps_[j + 4] : next;
    pairSteps_[j] = static_cast<std::uint8_t>(step + next);
  }
}

std::int32_t PackedDifferences::FillFrame(SteimFrame& frame, std::int32_t first, std::int32_t last,
                                          std::int32_t i) const {
  std::int32_t j = i - start_;
  const std::int32_t length = end_ - start_;
  // Word 0 takes the codes in slot order, slot 15 in its lowest two bits.
  std::uint32_t frameCodes = 0;
  std::int32_t w = first;
  auto fillSlot = [&] {
    const std::uint32_t code = codes_[j];
    frame.dwWords[w] = WordAt(j, code);
    frameCodes = frameCodes << 2 | code;
    j += steps_[j];
  };
  if (length - j >= kFrameSamples) {
    // The whole frame is worked out: no need to watch for the end of the samples. Two words a
    // step, their positions known from the first.
    for (; w + 2 <= last; w += 2) {
      const std::int32_t second = j + steps_[j];
      const std::uint32_t code = codes_[j];
      const std::uint32_t secondCode = codes_[second];
      frame.dwWords[w] = WordAt(j, code);
      frame.dwWords[w + 1] = WordAt(second, secondCode);
      frameCodes = frameCodes << 4 | code << 2 | secondCode;
      j += pairSteps_[j];
    }
    if (w < last) {
      fillSlot();
      ++w;
    }
  } else {
    for (; w < last && j < length; ++w) fillSlot();
  }
  frame.dwWords[0] = frameCodes << ((kWordsPerFrame - w) * 2);
  frame.nNextWord = w;
  return start_ + j;
}

// Starts the frames of a record with X0, so data starts at word 3 of frame 0. The table is not
// cleared here: a full record overwrites every word of every frame, and ClearUnfilled clears
// what a record ending with the samples leaves, so the table reads as if cleared first, without
// 4 KB of stores per record.
void ResetFrames(ConversionWorkspace& workspace, std::int32_t x0) {
  workspace.frameTable.frames[0].dwWords[1] = static_cast<std::uint32_t>(x0);
  workspace.frameTable.frames[0].nNextWord = kFirstDataWord;
}

// Clears the slots after the last filled word of frame `frameIndex` and every frame after it.
void ClearUnfilled(ConversionWorkspace& workspace, std::int32_t frameIndex) {
  SteimFrame* frames = workspace.frameTable.frames;
  SteimFrame& frame = frames[frameIndex];
  for (std::int32_t w = frame.nNextWord; w < kWordsPerFrame; ++w) frame.dwWords[w] = 0;
  const std::int32_t frameCount = workspace.recordFormat.Frames();
  std::memset(frames + frameIndex + 1, 0, (frameCount - 1 - frameIndex) * sizeof(SteimFrame));
}

void SetLastSample(ConversionWorkspace& workspace, std::int32_t xn) {
  workspace.frameTable.frames[0].dwWords[2] = static_cast<std::uint32_t>(xn);
}

}  // namespace

SISMOVA_VECTOR_CLONES
bool EncodeComponent(ConversionWorkspace& workspace, const SampleSource& samples,
                     RecordTarget& target) {
  EncoderState& state = workspace.encoder;
  const std::int32_t count = workspace.nSampleCount;
  state.wRecordSamples = 0;
  state.nRecordStart = 0;

  PackedDifferences packed;
  packed.CoverFrame(samples, 0, count);
  ResetFrames(workspace, packed.Sample(0));

  std::int32_t i = 0;
  std::int32_t frameIndex = 0;
  const std::int32_t frameCount = workspace.recordFormat.Frames();
  while (true) {
    SteimFrame& frame = workspace.frameTable.frames[frameIndex];
    const bool lastFrame = frameIndex == frameCount - 1;
    packed.CoverFrame(samples, i, count);
    // The last slot of the record is filled below: it does not take its samples.
    i = packed.FillFrame(frame, frameIndex == 0 ? kFirstDataWord : 1,
                         lastFrame ? kWordsPerFrame - 1 : kWordsPerFrame, i);
    if (i >= count) break;
    if (!lastFrame) {
      ++frameIndex;
      continue;
    }
    // The record is full. The word in its last slot stays in it but is not counted: its samples
    // open the next record, whose first difference is taken from the last counted sample.
    frame.dwWords[kWordsPerFrame - 1] = packed.Word(i);
    frame.dwWords[0] |= packed.Code(i);
    frame.nNextWord = kWordsPerFrame;
    SetLastSample(workspace, packed.Sample(i - 1));
    state.wRecordSamples = static_cast<std::int16_t>(i - state.nRecordStart);
    if (!target.WriteRecord(workspace)) return false;
    ResetFrames(workspace, packed.Sample(i));
    state.nRecordStart = i;
    frameIndex = 0;
  }
  ClearUnfilled(workspace, frameIndex);
  SetLastSample(workspace, packed.Sample(count - 1));
  state.wRecordSamples = static_cast<std::int16_t>(count - state.nRecordStart);
  return target.WriteRecord(workspace);
}

bool EncodeComponent(ConversionWorkspace& workspace, const std::int32_t* pSamples,
                     RecordTarget& target) {
  return EncodeComponent(workspace, SampleArray(pSamples), target);
}

}  // namespace sismova
