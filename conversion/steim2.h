// Steim-2 encoder: turns one component's samples into records of the workspace's record format,
// through the same SampleSource and RecordTarget as the Steim-1 encoder.
//
// Each data word is kept as the 32-bit value the format defines, first difference in the highest
// bits: code 1 in word 0 is four 8-bit differences; code 2 takes, by the word's top two bits
// (dnib), 01 one 30-bit, 10 two 15-bit, 11 three 10-bit differences; code 3 takes dnib 00 five
// 6-bit, 01 six 5-bit, 10 seven 4-bit differences. SerializeRecord stores each word in the
// record's byte order.
//
// A difference must fit 30 bits. A recorder's 24-bit samples differ by at most 25 bits, so every
// recording fits; samples from elsewhere that jump further cannot be written in Steim-2 and are
// refused (kDifferenceTooWide), never cut.
#pragma once

#include <cstdint>

#include "conversion/steim1.h"
#include "conversion/workspace.h"

namespace sismova {

enum class Steim2Result {
  kWritten,            // every record was taken
  kTargetRefused,      // `target` refused a record; the encoder stopped there
  kDifferenceTooWide,  // a difference does not fit 30 bits; see tooWideAt
};

// Encodes samples 0 to nSampleCount - 1 of `samples` into records of workspace.recordFormat's
// frame count: for each, fills the frames, X0, Xn, nRecordStart and wRecordSamples and hands it
// to `target`. The first record's first difference is 0 (nothing precedes it; readers start from
// X0). Requires nSampleCount >= 1. With kDifferenceTooWide, `tooWideAt` is the index of the sample
// whose difference from the one before does not fit, and no record holding it was handed on
// (records before it may have been: the caller discards the output).
Steim2Result EncodeComponentSteim2(ConversionWorkspace& workspace, const SampleSource& samples,
                                   RecordTarget& target, std::int32_t& tooWideAt);

// The same for samples that stand in one array, pSamples[0 .. nSampleCount - 1].
Steim2Result EncodeComponentSteim2(ConversionWorkspace& workspace, const std::int32_t* pSamples,
                                   RecordTarget& target, std::int32_t& tooWideAt);

// Encodes with the encoder of workspace.recordFormat's encoding (EncodeComponent or
// EncodeComponentSteim2). False when `target` refused a record or a difference does not fit
// Steim-2, which a recorder's 24-bit samples never have.
bool EncodeComponentInFormat(ConversionWorkspace& workspace, const SampleSource& samples,
                             RecordTarget& target);
bool EncodeComponentInFormat(ConversionWorkspace& workspace, const std::int32_t* pSamples,
                             RecordTarget& target);

}  // namespace sismova
