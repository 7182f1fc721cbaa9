/*
 * Places stored records on the incoming run by index, so the ranges in a plan count incoming
 * samples from 0. PlanMerge lists what stored records cover and what conflicts; the gaps in the
 * first list become the new stretches, and the second is joined into the trimmed ones.
 * CombinePlans intersects the new stretches of two plans for the same run and unites their trimmed
 * ones.
 */
#include "archive/day_merge.h"

#include <algorithm>

namespace sismova::archive {

namespace {

// The time of sample `index`, cut to the tick as a record header cuts it.
Ticks SampleTime(const SampleRun& run, std::int64_t index) {
  return run.start + index * kTicksPerSecond / run.rate;
}

// The incoming index nearest the time `at`, rounding halves up.
std::int64_t NearestIndex(const SampleRun& run, Ticks at) {
  const std::int64_t scaled = (at - run.start) * run.rate;
  const std::int64_t twice = 2 * scaled + kTicksPerSecond;
  const std::int64_t divisor = 2 * kTicksPerSecond;
  // Division cuts toward zero, so negative values are rounded down by hand: at 10000 ticks per
  // second and rate 3, a time 3334 ticks before the start gives -10004 and index -1, not 0.
  return twice >= 0 ? twice / divisor : -((-twice + divisor - 1) / divisor);
}

}  // namespace

MergePlan PlanMerge(std::span<const RecordSpan> stored, const StoredSamples& storedSamples,
                    const SampleRun& incoming, bool trim) {
  const std::int64_t count = static_cast<std::int64_t>(incoming.samples.size());
  const Ticks incomingEnd = SampleTime(incoming, count - 1);
  MergePlan plan;
  bool conflict = false;
  std::vector<IndexRange> conflicting;
  auto noteConflict = [&](Ticks from, Ticks to, IndexRange range) {
    plan.overlapStart = conflict ? std::min(plan.overlapStart, from) : from;
    plan.overlapEnd = conflict ? std::max(plan.overlapEnd, to) : to;
    conflict = true;
    conflicting.push_back(range);
  };
  std::vector<IndexRange> present;
  for (std::size_t r = 0; r < stored.size(); ++r) {
    const RecordSpan& record = stored[r];
    // At a rate of 1 or more, samples lie at most a second apart, so this margin keeps records
    // whose rounded index may still meet the run.
    if (record.count <= 0 || record.end < incoming.start - kTicksPerSecond ||
        record.start > incomingEnd + kTicksPerSecond) {
      continue;
    }
    if (record.rate != incoming.rate) {
      if (record.start <= incomingEnd && incoming.start <= record.end) {
        // The incoming samples within the record's span of time.
        const std::int64_t first = std::max<std::int64_t>(0, NearestIndex(incoming, record.start));
        const std::int64_t end = std::min(count, NearestIndex(incoming, record.end) + 1);
        noteConflict(std::max(record.start, incoming.start), std::min(record.end, incomingEnd),
                     {first, std::max(first, end)});
        // Conflicting samples count as covered too, which keeps them out of the new stretches when
        // trimming.
        if (first < end) present.push_back({first, end});
      }
      continue;
    }
    // Negative when the record starts before the run: 600 stored samples starting 100 ahead of a
    // run of 200 give offset -100 and range {0, 200}, compared with stored values from 100 on.
    const std::int64_t offset = NearestIndex(incoming, record.start);
    const std::int64_t first = std::max<std::int64_t>(offset, 0);
    const std::int64_t end = std::min(count, offset + record.count);
    if (first >= end) continue;
    const std::span<const std::int32_t> values = storedSamples(r);
    for (std::int64_t j = first; j < end; ++j) {
      if (values[static_cast<std::size_t>(j - offset)] != incoming.samples[j]) {
        // One difference condemns the whole shared range: if a record covers 400 to 599 and 450
        // differs first, the times start at 450 but the range is {400, 600}.
        noteConflict(SampleTime(incoming, j), SampleTime(incoming, end - 1), {first, end});
        break;
      }
    }
    present.push_back({first, end});
  }
  if (conflict && !trim) {
    plan.outcome = MergePlan::Outcome::kOverlap;
    return plan;
  }
  auto byFirst = [](const IndexRange& a, const IndexRange& b) { return a.first < b.first; };
  // The stored data's samples are kept: what the conflicting records cover is left out, as one
  // stretch where they follow each other.
  std::sort(conflicting.begin(), conflicting.end(), byFirst);
  for (const IndexRange& range : conflicting) {
    if (range.first >= range.end) continue;
    if (!plan.trimmed.empty() && range.first <= plan.trimmed.back().end) {
      plan.trimmed.back().end = std::max(plan.trimmed.back().end, range.end);
    } else {
      plan.trimmed.push_back(range);
    }
  }
  // What no stored record covers is new.
  std::sort(present.begin(), present.end(), byFirst);
  // `next` is the first index not yet covered: {0, 100} and {400, 600} in a run of 600 leave {100,
  // 400}. The maximum stops a range nested in an earlier one from moving it back.
  std::int64_t next = 0;
  for (const IndexRange& range : present) {
    if (range.first > next) plan.newSamples.push_back({next, range.first});
    next = std::max(next, range.end);
  }
  if (next < count) plan.newSamples.push_back({next, count});
  plan.outcome =
      plan.newSamples.empty() ? MergePlan::Outcome::kNothingNew : MergePlan::Outcome::kNewSamples;
  return plan;
}

MergePlan CombinePlans(const MergePlan& a, const MergePlan& b) {
  MergePlan plan;
  // Both lists are in time order and their ranges apart: one pass over each.
  auto x = a.newSamples.begin();
  auto y = b.newSamples.begin();
  while (x != a.newSamples.end() && y != b.newSamples.end()) {
    const std::int64_t first = std::max(x->first, y->first);
    const std::int64_t end = std::min(x->end, y->end);
    if (first < end) plan.newSamples.push_back({first, end});
    // The range that ends first can meet nothing further, while the other may still meet the next
    // one.
    if (x->end < y->end) {
      ++x;
    } else {
      ++y;
    }
  }
  std::vector<IndexRange> trimmed = a.trimmed;
  trimmed.insert(trimmed.end(), b.trimmed.begin(), b.trimmed.end());
  std::sort(trimmed.begin(), trimmed.end(),
            [](const IndexRange& l, const IndexRange& r) { return l.first < r.first; });
  for (const IndexRange& range : trimmed) {
    if (!plan.trimmed.empty() && range.first <= plan.trimmed.back().end) {
      plan.trimmed.back().end = std::max(plan.trimmed.back().end, range.end);
    } else {
      plan.trimmed.push_back(range);
    }
  }
  plan.outcome =
      plan.newSamples.empty() ? MergePlan::Outcome::kNothingNew : MergePlan::Outcome::kNewSamples;
  return plan;
}

}  // namespace sismova::archive
