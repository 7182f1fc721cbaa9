// A day file on a file system that refuses locks is refused with the reason, and stays as it was:
// nothing is written without the lock.
#include <errno.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>

#include "archive/day_file.h"
#include "platform/file_lock.h"
#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova::archive {
namespace {

int refusal = 0;

int RefusingLockCall(int, int) {
  errno = refusal;
  return -1;
}

TEST(DayFileLockTest, ADayFileWhoseLockIsRefusedIsNotReadNorWritten) {
  for (int error : {ENOLCK, ENOSYS, EOPNOTSUPP}) {
    for (bool exists : {true, false}) {
      SCOPED_TRACE(std::string(::strerror(error)) + (exists ? ", existing" : ", new"));
      testing::TempDir folder;
      const std::string path = folder / "XY.ABC.00.HHZ.D.2026.074";
      // Not a valid day file: had it been read, Open would have said so instead.
      const std::string held = "not records";
      if (exists) {
        ASSERT_TRUE(
            synth::WriteFileBytes(path, std::vector<std::uint8_t>(held.begin(), held.end())));
      }
      refusal = error;
      const platform::LockCall previous = platform::ReplaceLockCall(RefusingLockCall);
      DayFile file;
      const DayFile::OpenResult result = file.Open(path, true);
      platform::ReplaceLockCall(previous);

      EXPECT_EQ(result, DayFile::OpenResult::kFailed);
      std::string reason = ::strerror(error);
      if (reason.back() == '.') reason.pop_back();
      EXPECT_EQ(file.error(), "Cannot lock " + path + ": " + reason + ".");
      EXPECT_FALSE(file.HasAdditions());
      file.Abandon();
      EXPECT_EQ(testing::FileExists(path), exists);
      if (exists) {
        EXPECT_EQ(testing::ReadFileText(path), held);
      }
      EXPECT_FALSE(testing::FileExists(TemporaryFilePath(path)));
    }
  }
}

}  // namespace
}  // namespace sismova::archive
