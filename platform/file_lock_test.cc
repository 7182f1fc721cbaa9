/*
 * Tests locking between FileLock objects in one process, each of which opens the lock file for
 * itself and so excludes the others. Covers refusal while busy, handing over to a waiting thread,
 * and a lock file that cannot be created.
 */
#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/temp_dir.h"

namespace sismova::platform {
namespace {

TEST(FileLockTest, ExcludesAnotherHolderUntilReleased) {
  testing::TempDir folder;
  const std::string path = folder / ".day.lock";
  FileLock first, second;
  ASSERT_TRUE(first.Acquire(path, false));
  EXPECT_FALSE(second.Acquire(path, false));
  EXPECT_FALSE(second.IsHeld());
  first.Release();
  EXPECT_FALSE(testing::FileExists(path));  // nothing left behind
  EXPECT_TRUE(second.Acquire(path, false));
  EXPECT_FALSE(first.Acquire(path, false));
}

TEST(FileLockTest, AWaiterGetsTheLockAfterTheHolderLetsGo) {
  testing::TempDir folder;
  const std::string path = folder / ".day.lock";
  FileLock holder;
  ASSERT_TRUE(holder.Acquire(path, false));
  std::atomic<bool> released = false, acquired = false;
  bool heldAfterRelease = false;
  std::thread waiter([&] {
    FileLock lock;
    acquired = lock.Acquire(path, true);
    // Read only once the lock is held. The main thread sets released before it calls Release, so
    // false here would mean that the waiter got in while the holder still had the lock.
    heldAfterRelease = released.load();
    // Still exclusive after the holder removed the file the waiter first locked.
    FileLock third;
    EXPECT_FALSE(third.Acquire(path, false));
  });
  released = true;
  holder.Release();
  waiter.join();
  EXPECT_TRUE(acquired);
  EXPECT_TRUE(heldAfterRelease);
}

TEST(FileLockTest, ALockFileThatCannotBeMadeIsAFailure) {
  testing::TempDir folder;
  FileLock lock;
  // Waiting applies to a busy lock only: the folder does not exist, so opening the file fails and
  // Acquire returns instead of blocking.
  EXPECT_FALSE(lock.Acquire(folder / "missing/.day.lock", true));
  EXPECT_FALSE(lock.IsHeld());
}

}  // namespace
}  // namespace sismova::platform
