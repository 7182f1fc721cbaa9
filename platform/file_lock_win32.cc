#include <windows.h>

#include "platform/file_lock.h"

namespace sismova::platform {

FileLock::~FileLock() {
  Release();
}

bool FileLock::Acquire(const std::string& lockPath, bool wait) {
  Release();
  // Shared for reading and writing, so that every holder can open it; the byte-range lock is
  // what excludes. The file is left in place: removing it while another process has it open
  // would make that process's open fail instead of wait.
  HANDLE handle = CreateFileA(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED range = {};
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (!LockFileEx(handle, flags, 0, 1, 0, &range)) {
    const DWORD saved = GetLastError();
    CloseHandle(handle);
    SetLastError(saved);
    return false;
  }
  handle_ = handle;
  path_ = lockPath;
  return true;
}

void FileLock::Release() {
  if (!handle_) return;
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
