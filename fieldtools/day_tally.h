// The samples of each station-day, counted while the batch converts, so that the quality metrics
// need not read the recorder files a second time.
//
// The tally watches the conversions' samples (SampleObserver): each component's samples go into
// the counts of the days they fall on as the conversion decodes them for its encoder, while that
// component's counts are in the processor's caches; each worker counts into counts of its own,
// added together when the day closes. A few station-days stay open, within a budget of memory (a
// few hundred kilobytes per station-day of seismic noise; a single day of every 24-bit value fills
// it alone), enough for files in time order and the files the workers have in hand. A day that
// closes for another keeps its statistics and the files they came from. A file that arrives for a
// day already closed spoils that day, which the metrics then count again from the files at the
// end, as they do for a day whose files were not exactly the ones the batch kept converted (a file
// whose conversion failed, or one refused or replaced after it was counted). A batch far out of
// time order (a file system that lists a folder in its own order) stops the counting of days not
// yet open: they are read again at the end, once, rather than counted now and again then. The
// figures are the same either way; only the work differs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "conversion/sample_observer.h"
#include "fieldtools/availability.h"
#include "fieldtools/quality_metrics.h"

namespace sismova::fieldtools {

// A recording's share of one UTC day: samples `first` to `first` + `count` - 1 (count > 0).
struct DayShare {
  std::int64_t day = 0;
  std::int64_t first = 0, count = 0;
};

// The shares of the days `recording` reaches, in order: a sample belongs to the day its time
// falls on, as the archive splits day files at midnight.
std::vector<DayShare> DaySharesOf(const StreamRecording& recording);

// "NET.STA.LOC.HH": the streams a recorder file gives one station, its channel without the
// component letter.
std::string FamilyOf(const StreamRecording& recording);

class DayTally : public SampleObserver {
 public:
  // What the open days' counts may take together, beyond the last day opened, and how many
  // station-days may be open at once.
  static constexpr std::size_t kOpenBytesAtMost = std::size_t{64} << 20;
  static constexpr std::size_t kOpenDaysAtMost = 4;
  // Days met again after they closed, after which no more days are opened: the batch does not
  // come in time order (a file system that lists a folder in its own order), and the days not
  // open yet are left to be read again at the end.
  static constexpr std::size_t kLateDaysAtMost = 3;

  // `location`: the location code the batch writes its streams with.
  explicit DayTally(std::string location = {}, std::size_t openDaysAtMost = kOpenDaysAtMost);
  ~DayTally() override;
  DayTally(const DayTally&) = delete;
  DayTally& operator=(const DayTally&) = delete;

  // Counts the samples of the recorder file `workspace` holds into the days they fall on, as the
  // conversion hands them in. Must not be called after Close.
  std::unique_ptr<FileSamples> FileBegins(const ConversionWorkspace& workspace) override;

  // Closes the days still open and gives up the counts' memory.
  void Close();

  // The statistics of `family`'s `day`, component `component`, when that day was counted whole
  // from exactly the recorder files `paths` (sorted, each once) and Close was called; null
  // otherwise.
  const SampleStatistics* Counted(const std::string& family, std::int64_t day, int component,
                                  const std::vector<std::string>& paths) const;

 private:
  struct Day;

  // The day of `key`, opened when it is new and there is room, with counts for the thread of
  // `slot` when it is open.
  std::shared_ptr<Day> OpenDay(const std::string& key, std::size_t slot);
  void CloseDay(Day& day);
  class File;

  std::string location_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Day>> days_;  // by family and day
  std::size_t openDaysAtMost_;
  std::vector<Day*> open_;  // the days still open
  // The counts of days closed, cleared, for the next days to open.
  std::vector<std::unique_ptr<DaySampleCounter[]>> spare_;
  std::uint64_t uses_ = 0;
  std::size_t lateDays_ = 0;
  bool counting_ = true;
};

}  // namespace sismova::fieldtools
