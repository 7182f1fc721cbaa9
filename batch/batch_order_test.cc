/*
 * Checks that recorder files are ordered by the start time in their headers, both through
 * ConversionJob::Begin, which reorders the list it is given only when the job asks for time order,
 * and by SortByStartTime directly.
 */
#include "batch/batch_order.h"

#include <gtest/gtest.h>

#include "batch/conversion_job.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova {
namespace {

TEST(BatchOrderTest, ByHeaderStartTimeThenPath) {
  testing::TempDir folder;
  testing::RecordingSink sink;
  ConversionWorkspace workspace;
  ASSERT_TRUE(AllocateWorkspace(workspace, sink));
  const std::vector<std::int32_t> samples = synth::Constant(10, 0);
  // Name, date (DDMMYY), time (HHMMSS).
  const struct {
    const char* name;
    const char* date;
    const char* time;
  } recordings[] = {
      {"a.r01", "300805", "000000"},  // the next day
      {"b.r01", "290805", "235000"}, {"c.r01", "290805", "092615"},
      {"d.r01", "311299", "235959"},  // 1999: before all
      {"e.r01", "290805", "092615"},  // the same start as c: by path
  };
  SourceFileList files;
  for (const auto& r : recordings) {
    files.push_back(folder / r.name);
    ASSERT_TRUE(synth::WriteFileBytes(
        files.back(),
        synth::BuildRecorderFile({"ABC", r.date, r.time, 100}, samples, samples, samples)));
  }
  // Never written, so its header cannot be read. It is added before 0-broken but expected after
  // it, which shows that unreadable files are sorted by path among themselves.
  files.push_back(folder / "0-missing.r01");
  files.push_back(folder / "0-broken.r01");
  // Three bytes, too short for the 128-byte header.
  ASSERT_TRUE(synth::WriteFileBytes(files.back(), {'n', 'o', 't'}));

  const std::vector<std::string> expected = {
      folder / "d.r01", folder / "c.r01",        folder / "e.r01",        folder / "b.r01",
      folder / "a.r01", folder / "0-broken.r01", folder / "0-missing.r01"};
  // The day-of-year conversion keeps the search's order unless asked for time order.
  SourceFileList found = files;
  ConversionJob asFound;
  asFound.Begin(found, workspace);
  EXPECT_EQ(found, files);
  ConversionJob inTimeOrder(nullptr, nullptr, true);
  // The first Begin left `found` in search order, so this one has real sorting to do.
  inTimeOrder.Begin(found, workspace);
  EXPECT_EQ(found, expected);

  // `files` is still unsorted, since both jobs worked on the copy.
  SortByStartTime(files, workspace);
  EXPECT_EQ(files, expected);
}

}  // namespace
}  // namespace sismova
