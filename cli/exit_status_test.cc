#include "cli/exit_status.h"

#include <gtest/gtest.h>

#include "batch/batch.h"

namespace sismova::cli {
namespace {

// Each way a run ends, from the batch's result alone: the count, each file's outcome, the search.
TEST(ExitStatusTest, EachWayARunEnds) {
  const auto result = [](std::int32_t files, std::int32_t converted,
                         std::vector<FileOutcome> outcomes, bool searchComplete = true) {
    return BatchResult{{files, converted, false}, std::move(outcomes), searchComplete};
  };
  const FileOutcome ok = FileOutcome::kConverted;
  const struct Case {
    const char* what;
    BatchResult result;
    bool interrupted;
    bool written;
    ExitStatus status;
  } cases[] = {
      {"all converted", result(2, 2, {ok, ok}), false, true, kExitAllConverted},
      {"none found", result(0, 0, {}), false, true, kExitAllConverted},
      {"one not converted", result(2, 1, {ok, FileOutcome::kInvalidFormat}), false, true,
       kExitNotAllConverted},
      // The count is not all there is: a file taken back after its step fails the run.
      {"a day file not written", result(2, 2, {ok, FileOutcome::kWithdrawn}), false, true,
       kExitNotAllConverted},
      {"a folder not listed", result(1, 1, {ok}, false), false, true, kExitNotAllConverted},
      {"nothing found, a folder not listed", result(0, 0, {}, false), false, true,
       kExitNotAllConverted},
      {"report not written", result(1, 1, {ok}), false, false, kExitNotAllConverted},
      {"stopped before the last", result(2, 1, {ok}), false, true, kExitNotAllConverted},
      {"abandoned", result(2, 2, {ok, ok}), true, false, kExitInterrupted},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExitStatusOf(c.result, c.interrupted, c.written), c.status) << c.what;
  }
}

}  // namespace
}  // namespace sismova::cli
