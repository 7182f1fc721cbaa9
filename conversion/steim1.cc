#include "conversion/steim1.h"

#include <cstring>

#include "conversion/mseed_record.h"

namespace sismova {

namespace {

constexpr std::int32_t kFirstDataWord = 3;  // frame 0: word 1 is X0, word 2 is Xn

inline bool Fits8(std::int32_t d) {
  return static_cast<std::uint32_t>(d + 128) < 256u;
}
inline bool Fits16(std::int32_t d) {
  return static_cast<std::uint32_t>(d + 32768) < 65536u;
}

// Fills the frames of the record being built, one data word at a time.
class FrameFiller {
 public:
  explicit FrameFiller(ConversionWorkspace& workspace)
      : table_(workspace.frameTable), state_(workspace.encoder) {}

  // Clears all frames and stores X0 and a place-holder for Xn, so data starts at word 3.
  void ResetFrames(std::int32_t x0) {
    std::memset(&table_, 0, sizeof table_);
    state_.nCurrentFrame = 0;
    table_.frames[0].dwWords[1] = static_cast<std::uint32_t>(x0);
    table_.frames[0].nNextWord = kFirstDataWord;
    frame_ = &table_.frames[0];
    nextWord_ = kFirstDataWord;
  }

  void SetLastSample(std::int32_t xn) {
    table_.frames[0].dwWords[2] = static_cast<std::uint32_t>(xn);
  }

  // Stores `word` in the next slot and combines its code into word 0 of the frame. Returns true
  // when that was the record's last slot (word 15 of frame 62).
  bool AppendWord(std::uint32_t word, std::uint32_t code) {
    frame_->dwWords[nextWord_] = word;
    frame_->dwWords[0] |= code << ((15 - nextWord_) * 2);
    if (++nextWord_ < kWordsPerFrame) {
      frame_->nNextWord = nextWord_;
      return false;
    }
    frame_->nNextWord = kWordsPerFrame;
    if (++state_.nCurrentFrame >= state_.nMaxFrames) return true;
    ++frame_;
    frame_->nNextWord = nextWord_ = 1;
    return false;
  }

 private:
  SteimFrameTable& table_;
  EncoderState& state_;
  SteimFrame* frame_ = nullptr;
  std::int32_t nextWord_ = kFirstDataWord;
};

}  // namespace

std::int32_t EncodeComponent(ConversionWorkspace& workspace, const std::int32_t* pSamples,
                             RecordTarget& target) {
  EncoderState& state = workspace.encoder;
  const std::int32_t count = workspace.nSampleCount;
  const std::uint64_t rate = static_cast<std::uint64_t>(workspace.nSampleRate);
  state.nMaxFrames = kMaxFrames;
  state.nCurrentFrame = 0;
  state.wSequenceNumber = 0;
  state.wRecordSamples = 0;
  state.nRecordStart = 0;
  state.qwRecordOffsetTicks = 0;

  FrameFiller filler(workspace);
  FillRecordHeader(workspace);
  filler.ResetFrames(pSamples[0]);

  // The difference of sample k is pSamples[k] - pSamples[k - 1]; before the first sample stands 0.
  std::int32_t i = 0;
  std::int32_t previous = 0;
  while (i < count) {
    std::int32_t n;
    std::uint32_t word;
    std::uint32_t code;
    const std::int32_t d0 = pSamples[i] - previous;
    if (i + 3 < count) {
      const std::int32_t d1 = pSamples[i + 1] - pSamples[i];
      const std::int32_t d2 = pSamples[i + 2] - pSamples[i + 1];
      const std::int32_t d3 = pSamples[i + 3] - pSamples[i + 2];
      if (Fits8(d0) && Fits8(d1) && Fits8(d2) && Fits8(d3)) {
        n = 4;
      } else if (!Fits16(d0) || !Fits16(d1)) {
        n = 1;
      } else {
        n = 2;
      }
      if (n == 4) {
        code = kCodeFour8Bit;
        word = (static_cast<std::uint32_t>(d0) & 0xFF) |
               (static_cast<std::uint32_t>(d1) & 0xFF) << 8 |
               (static_cast<std::uint32_t>(d2) & 0xFF) << 16 | static_cast<std::uint32_t>(d3) << 24;
      } else if (n == 2) {
        code = kCodeTwo16Bit;
        word = (static_cast<std::uint32_t>(d0) & 0xFFFF) | static_cast<std::uint32_t>(d1) << 16;
      } else {
        code = kCodeOne32Bit;
        word = static_cast<std::uint32_t>(d0);
      }
    } else {
      // Fewer than four samples left: the same rules with the end of the samples as a stop.
      const std::int32_t left = count - i;
      const std::int32_t d1 = left > 1 ? pSamples[i + 1] - pSamples[i] : 0;
      const std::int32_t d2 = left > 2 ? pSamples[i + 2] - pSamples[i + 1] : 0;
      if (left == 3 && Fits8(d0) && Fits8(d1) && Fits8(d2)) {
        n = 3;
        code = kCodeFour8Bit;
        word = (static_cast<std::uint32_t>(d0) & 0xFF) |
               (static_cast<std::uint32_t>(d1) & 0xFF) << 8 |
               (static_cast<std::uint32_t>(d2) & 0xFF) << 16;
      } else if (left >= 2 && Fits16(d0) && Fits16(d1)) {
        n = 2;
        code = kCodeTwo16Bit;
        word = (static_cast<std::uint32_t>(d0) & 0xFFFF) | static_cast<std::uint32_t>(d1) << 16;
      } else {
        n = 1;
        code = kCodeOne32Bit;
        word = static_cast<std::uint32_t>(d0);
      }
    }

    if (filler.AppendWord(word, code)) {
      // The record is full. The word in its last slot stays in it but is not counted: its samples
      // open the next record, whose first difference is taken from the last counted sample.
      filler.SetLastSample(pSamples[i - 1]);
      if (!target.WriteRecord(workspace)) return 0;
      state.qwRecordOffsetTicks = static_cast<std::uint64_t>(i) * 10000u / rate;
      FillRecordHeader(workspace);
      filler.ResetFrames(pSamples[i]);
      state.nRecordStart = i;
      n = 0;
    }
    i += n;
    previous = pSamples[i - 1];
    state.wRecordSamples = static_cast<std::int16_t>(i - state.nRecordStart);
  }
  filler.SetLastSample(pSamples[count - 1]);
  return target.WriteRecord(workspace) ? 1 : 0;
}

}  // namespace sismova
