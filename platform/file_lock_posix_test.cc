// The lock on a file system that refuses locks: played by a lock call that fails as such a file
// system's does.
#include <errno.h>
#include <string.h>
#include <sys/file.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "tests/support/temp_dir.h"

namespace sismova::platform {
namespace {

int refusal = 0;
int operationAsked = 0;

int RefusingLockCall(int, int operation) {
  operationAsked = operation;
  errno = refusal;
  return -1;
}

LockCall Refuse(int error) {
  refusal = error;
  operationAsked = 0;
  return ReplaceLockCall(RefusingLockCall);
}

// Puts RefusingLockCall in flock's place for the test's lifetime.
class RefusedLock {
 public:
  explicit RefusedLock(int error) : previous_(Refuse(error)) {}
  ~RefusedLock() { ReplaceLockCall(previous_); }
  RefusedLock(const RefusedLock&) = delete;
  RefusedLock& operator=(const RefusedLock&) = delete;

 private:
  LockCall previous_;
};

TEST(FileLockPosixTest, ALockTheFileSystemRefusesIsAFailureNamingTheReason) {
  for (int error : {ENOLCK, ENOSYS, EOPNOTSUPP}) {
    for (bool wait : {true, false}) {
      SCOPED_TRACE(std::string(::strerror(error)) + (wait ? ", waiting" : ", not waiting"));
      testing::TempDir folder;
      FileLock lock;
      {
        RefusedLock refused(error);
        EXPECT_FALSE(lock.Acquire(folder / ".day.lock", wait));
        EXPECT_EQ(operationAsked, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
        std::string reason = ::strerror(error);
        if (reason.back() == '.') reason.pop_back();
        EXPECT_EQ(LastErrorText(), reason);
      }
      EXPECT_FALSE(lock.IsHeld());
      // Not held, so another holder is not kept out.
      FileLock other;
      EXPECT_TRUE(other.Acquire(folder / ".day.lock", false));
    }
  }
}

// Busy and refused read differently: the first is another program's, the second the file
// system's.
TEST(FileLockPosixTest, ABusyLockSaysAnotherProgramHasIt) {
  testing::TempDir folder;
  FileLock holder, second;
  ASSERT_TRUE(holder.Acquire(folder / ".day.lock", false));
  EXPECT_FALSE(second.Acquire(folder / ".day.lock", false));
  EXPECT_EQ(LastErrorText(), "In use by another program");
}

}  // namespace
}  // namespace sismova::platform
