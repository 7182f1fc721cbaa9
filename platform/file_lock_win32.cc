#include <windows.h>

#include "platform/file_lock.h"

namespace sismova::platform {

namespace {

// A lock file another holder has just deleted stays "delete pending", refusing every open, until
// the last handle to it is closed, which happens at once: the holders that got it let go as soon
// as they see it gone. Tried again this many times, this many milliseconds apart, before the
// refusal counts as one.
constexpr int kPendingTries = 400;
constexpr DWORD kPendingWaitMs = 5;

// Every holder opens the lock file so: shared for reading, writing and deleting, so that each can
// open it and the one letting go can delete it; the byte-range lock is what excludes.
HANDLE OpenLockFile(const std::string& path, DWORD access, DWORD disposition) {
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, disposition, FILE_ATTRIBUTE_HIDDEN, nullptr);
}

// Whether the file `handle` has open is the one that stands under `path`.
bool StillNamed(HANDLE handle, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION held, named;
  if (!GetFileInformationByHandle(handle, &held)) return false;
  HANDLE other = OpenLockFile(path, 0, OPEN_EXISTING);
  if (other == INVALID_HANDLE_VALUE) return false;
  const bool same = GetFileInformationByHandle(other, &named) &&
                    held.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
                    held.nFileIndexHigh == named.nFileIndexHigh &&
                    held.nFileIndexLow == named.nFileIndexLow;
  CloseHandle(other);
  return same;
}

}  // namespace

FileLock::~FileLock() {
  Release();
}

bool FileLock::Acquire(const std::string& lockPath, bool wait) {
  Release();
  for (int pending = 0;;) {
    HANDLE handle = OpenLockFile(lockPath, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_ACCESS_DENIED && ++pending < kPendingTries) {
        Sleep(kPendingWaitMs);
        continue;
      }
      return false;
    }
    OVERLAPPED range = {};
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (!LockFileEx(handle, flags, 0, 1, 0, &range)) {
      const DWORD saved = GetLastError();
      CloseHandle(handle);
      SetLastError(saved);
      return false;
    }
    // The previous holder deletes the lock file as it lets go: a lock on a file that no longer
    // stands under the name guards nothing, so try again with the one that does.
    if (StillNamed(handle, lockPath)) {
      handle_ = handle;
      path_ = lockPath;
      return true;
    }
    UnlockFileEx(handle, 0, 1, 0, &range);
    CloseHandle(handle);
  }
}

void FileLock::Release() {
  if (!handle_) return;
  // Deleted while still locked, so that none is left behind: a waiter that then gets the deleted
  // file notices and takes a new one.
  DeleteFileA(path_.c_str());
  OVERLAPPED range = {};
  UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &range);
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  path_.clear();
}

bool FileLock::IsHeld() const {
  return handle_ != nullptr;
}

}  // namespace sismova::platform
