#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_lock.h"

namespace sismova::platform {

namespace {
LockCall lockCall = ::flock;
}  // namespace

LockCall ReplaceLockCall(LockCall call) {
  const LockCall previous = lockCall;
  lockCall = call;
  return previous;
}

FileLock::~FileLock() {
  Release();
}

bool FileLock::Acquire(const std::string& lockPath, bool wait) {
  Release();
  while (true) {
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return false;
    int result;
    do {
      result = lockCall(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    // Busy, or a file system that cannot lock (ENOLCK, ENOSYS, EOPNOTSUPP): either way nothing
    // may be written, and errno says which for the caller's message.
    if (result != 0) {
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return false;
    }
    // The previous holder removes the lock file before letting go: a lock on a file that no
    // longer stands under the name guards nothing, so try again with the one that does.
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::stat(lockPath.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      fd_ = fd;
      path_ = lockPath;
      return true;
    }
    ::close(fd);
  }
}

void FileLock::Release() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);  // closing lets go of the lock
  fd_ = -1;
  path_.clear();
}

bool FileLock::IsHeld() const {
  return fd_ >= 0;
}

}  // namespace sismova::platform
