// An exclusive lock on a path shared by cooperating processes, held through a lock file of its
// own beside the file it guards (the guarded file itself is replaced by a rename while locked, so
// a lock on it would stay with the old file). POSIX backend flock(2), Win32 backend LockFileEx
// (file_lock_posix.cc, file_lock_win32.cc). On a shared file system the lock holds across
// machines only where the file system carries flock(2) locks between its clients (NFS through
// its lock manager, Lustre mounted with `flock`); where it refuses them (ENOLCK, ENOSYS,
// EOPNOTSUPP) Acquire fails with that reason, so nothing is written without the lock.
#pragma once

#include <string>

namespace sismova::platform {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock named by `lockPath`, creating the lock file when absent. With `wait`, blocks
  // until the holder lets go; without, returns false at once while another holder has it. Also
  // false when the lock file cannot be created or the file system refuses to lock it
  // (LastErrorText() says why, as it does when busy); nothing is held then. Two FileLock objects in
  // one process exclude each other like two processes do.
  bool Acquire(const std::string& lockPath, bool wait);
  // Lets go; the lock file is removed first, so that none is left behind, and a waiter that then
  // gets the removed file notices and takes the new one (on Windows, an open that meets the file
  // while it is being deleted is tried again).
  void Release();
  bool IsHeld() const;

 private:
  std::string path_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

#ifndef _WIN32
// The call that locks an open lock file, flock(2) unless a test puts one in its place to play a
// file system that refuses locks. Returns the call it replaces.
using LockCall = int (*)(int fd, int operation);
LockCall ReplaceLockCall(LockCall call);
#endif

}  // namespace sismova::platform
