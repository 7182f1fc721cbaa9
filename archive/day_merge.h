// The rule for adding a recorder file's share of a day to a day file: samples the file holds
// already with the same values need nothing, samples it lacks are added, and samples that fall on
// data it holds with other values refuse the share whole.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "archive/day_split.h"

namespace sismova::archive {

// Where a stored record's samples stand in time.
struct RecordSpan {
  Ticks start = 0;        // its first sample
  Ticks end = 0;          // its last sample
  std::int32_t rate = 0;  // samples per second; 0 when not a whole number
  std::int64_t count = 0;
};

// Samples equally spaced in time: sample i at start + i / rate seconds.
struct SampleRun {
  Ticks start = 0;
  std::int32_t rate = 0;
  std::span<const std::int32_t> samples;
};

struct IndexRange {
  std::int64_t first = 0;
  std::int64_t end = 0;  // one past the last
  bool operator==(const IndexRange&) const = default;
};

struct MergePlan {
  enum class Outcome { kNothingNew, kNewSamples, kOverlap };
  Outcome outcome = Outcome::kNothingNew;
  // kNewSamples: the stretches of the incoming run that the day file lacks, in time order.
  std::vector<IndexRange> newSamples;
  // kOverlap: from the first to the last time at which the incoming run meets stored data with
  // other values (or at another rate).
  Ticks overlapStart = 0;
  Ticks overlapEnd = 0;
  // With trimming: the stretches of the incoming run left out because they fall on stored data
  // with other values (or at another rate), in time order; the plan is then kNewSamples or
  // kNothingNew for the rest.
  std::vector<IndexRange> trimmed = {};
};

// The samples of stored record `index`, all `count` of them; asked only for records the incoming
// run overlaps.
using StoredSamples = std::function<std::span<const std::int32_t>(std::size_t index)>;

// Plans the merge of `incoming` into a day file holding `stored`, in any order. A stored record at
// the incoming rate meets the incoming samples nearest its own sample times, so the tick to which
// record times are cut never matters; a stored record at another rate conflicts wherever the two
// spans of time meet. With `trim`, a conflict does not refuse the run: the stored data are kept,
// the incoming samples on them are left out (plan.trimmed) and the rest is planned as new.
// Requires incoming.rate >= 1 and at least one incoming sample.
MergePlan PlanMerge(std::span<const RecordSpan> stored, const StoredSamples& storedSamples,
                    const SampleRun& incoming, bool trim = false);

// The plan of one incoming run against two sets of stored records, from its plan against each
// (neither an overlap): new what both lack, trimmed what either trims.
MergePlan CombinePlans(const MergePlan& a, const MergePlan& b);

}  // namespace sismova::archive
