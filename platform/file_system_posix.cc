#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/file_system.h"

namespace sismova::platform {

std::string LastErrorText() {
  // The lock another process holds on a file (InputFile, FileLock), in the words a user knows.
  if (errno == EWOULDBLOCK) return "In use by another program";
  std::string text = std::strerror(errno);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

InputFile::~InputFile() {
  Close();
}

bool InputFile::Open(const char* path) {
  Close();
  // Non-blocking, so that a FIFO named like a recorder file is refused instead of waiting for a
  // writer; regular files ignore the flag.
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  // A lock held by another process refuses the file, as a share-mode-0 open does on Windows.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int saved = errno;
    if (::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) {
      saved = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    }
    ::close(fd);
    errno = saved;
    return false;
  }
  fd_ = fd;
  return true;
}

std::uint64_t InputFile::Length() const {
  struct stat info;
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

bool InputFile::ReadAll(std::uint8_t* buffer, std::size_t size) {
  return ReadAt(0, buffer, size);
}

bool InputFile::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
  std::size_t done = 0;
  // One read request; the loop only resumes one that a signal or a pipe-like file cut short.
  while (done < size) {
    ssize_t got = ::pread(fd_, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // Ended early: the file was cut since it was opened.
    if (got == 0) errno = EIO;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

void InputFile::Close() {
  if (fd_ >= 0) ::close(fd_);  // closing also releases the lock
  fd_ = -1;
}

bool CreateFolder(const char* path) {
  return ::mkdir(path, 0777) == 0 || errno == EEXIST;
}

bool AppendToFile(const char* path, const std::uint8_t* data, std::size_t size,
                  bool createIfAbsent) {
  // Without O_CREAT, Linux takes the folder's lock shared rather than exclusive: workers appending
  // to files of one folder then do not queue behind each other.
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | (createIfAbsent ? O_CREAT : 0);
  int fd = ::open(path, flags, 0666);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    ssize_t put = ::write(fd, data + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      int saved = errno;
      ::close(fd);
      errno = saved;
      ThrowLastFileError("Cannot write", path);
    }
    done += static_cast<std::size_t>(put);
  }
  if (::close(fd) != 0) ThrowLastFileError("Cannot write", path);
  return true;
}

OutputFile::~OutputFile() {
  Discard();
}

bool OutputFile::Create(const char* path) {
  Discard();
  fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  return fd_ >= 0;
}

bool OutputFile::IsOpen() const {
  return fd_ >= 0;
}

bool OutputFile::StillNamed() const {
  struct stat info;
  if (::fstat(fd_, &info) != 0) return false;
  // An open file outlives its last name: writes to it succeed and are lost.
  if (info.st_nlink == 0) {
    errno = ENOENT;
    return false;
  }
  return true;
}

bool OutputFile::Append(const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t put = ::write(fd_, data + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool OutputFile::Close() {
  if (fd_ < 0) return true;
  // The descriptor is gone even when close fails: it is never closed twice.
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0;
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

unsigned long CurrentProcessId() {
  return static_cast<unsigned long>(::getpid());
}

void RenameOver(const char* from, const char* to) {
  if (::rename(from, to) != 0) ThrowLastFileError("Cannot replace", to);
}

bool RemoveFile(const char* path) {
  return ::unlink(path) == 0 || errno == ENOENT;
}

PathKind QueryPathKind(const char* path) {
  struct stat info;
  if (::stat(path, &info) != 0) return PathKind::Missing;
  return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::File;
}

}  // namespace sismova::platform
