/*
 * Carries out the file operations through Win32 handles and the ANSI calls. The reason for a
 * failure travels in the thread's last-error code, which LastErrorText turns into words, so it has
 * to be asked for before another system call replaces the code. Both file classes keep null for
 * "closed", and opening first closes a handle still held. ReadAll, ReadAt and Append loop over
 * partial transfers until all bytes have moved.
 */
#include <windows.h>

#include "platform/file_system.h"

namespace sismova::platform {

std::string LastErrorText() {
  // Taken first, because the calls below may change the last error.
  DWORD code = GetLastError();
  char* text = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0,
      nullptr);
  // A code without a system message gives its number, such as "error 1234". The text is copied
  // here, before the system's buffer is freed.
  std::string result = length ? std::string(text, length) : "error " + std::to_string(code);
  LocalFree(text);
  // System messages end in a period and a line break: "Access is denied.\r\n" becomes "Access is
  // denied", and FileError adds its own period.
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                             result.back() == ' ' || result.back() == '.')) {
    result.pop_back();
  }
  return result;
}

InputFile::~InputFile() {
  Close();
}

bool InputFile::Open(const char* path) {
  Close();
  // Share mode 0: the open fails while any other handle to the file is open.
  HANDLE handle = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  // CreateFileA's failure value is not null, so storing it would make the object look open.
  if (handle == INVALID_HANDLE_VALUE) return false;
  handle_ = handle;
  return true;
}

std::uint64_t InputFile::Length() const {
  LARGE_INTEGER size;
  // A closed file or a failed query gives 0, the same as an empty file.
  if (!handle_ || !GetFileSizeEx(static_cast<HANDLE>(handle_), &size)) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

bool InputFile::ReadAll(std::uint8_t* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(size - done);
    // At the end of the file ReadFile succeeds with 0 bytes; without the second test the loop
    // would never end.
    if (!ReadFile(static_cast<HANDLE>(handle_), buffer + done, want, &got, nullptr) || got == 0) {
      return false;
    }
    done += got;
  }
  return true;
}

bool InputFile::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // The position goes with each request, split into 32-bit halves: 0x100000010 becomes
    // OffsetHigh 1 and Offset 0x10.
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(size - done);
    if (!ReadFile(static_cast<HANDLE>(handle_), buffer + done, want, &got, &at) || got == 0) {
      return false;
    }
    done += got;
  }
  return true;
}

void InputFile::Close() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

bool CreateFolder(const char* path) {
  return CreateDirectoryA(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool AppendToFile(const char* path, const std::uint8_t* data, std::size_t size,
                  bool createIfAbsent) {
  // With append access alone, the system puts the data at the file's end, so no seek is needed.
  HANDLE handle =
      CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                  createIfAbsent ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  BOOL ok = WriteFile(handle, data, static_cast<DWORD>(size), &put, nullptr);
  // A short write counts as success for WriteFile, so an error code is set to give the exception
  // its reason.
  if (ok && put != size) {
    SetLastError(ERROR_DISK_FULL);
    ok = FALSE;
  }
  if (!ok) {
    // Kept across CloseHandle, which may overwrite it before the throw reads it.
    DWORD code = GetLastError();
    CloseHandle(handle);
    SetLastError(code);
    ThrowLastFileError("Cannot write", path);
  }
  if (!CloseHandle(handle)) ThrowLastFileError("Cannot write", path);
  return true;
}

OutputFile::~OutputFile() {
  Discard();
}

bool OutputFile::Create(const char* path) {
  Discard();
  // Readers may look in while it is written; no one may remove or rename it while it is open.
  HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  handle_ = handle;
  return true;
}

bool OutputFile::IsOpen() const {
  return handle_ != nullptr;
}

bool OutputFile::StillNamed() const {
  return handle_ != nullptr;
}

bool OutputFile::Append(const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(size - done);
    if (!WriteFile(static_cast<HANDLE>(handle_), data + done, want, &put, nullptr)) return false;
    // Success with nothing written would repeat forever, so it is reported as a full disk.
    if (put == 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    done += put;
  }
  return true;
}

bool OutputFile::Close() {
  if (!handle_) return true;
  HANDLE handle = static_cast<HANDLE>(handle_);
  // Cleared before closing, so that the destructor does not close the handle again if this close
  // fails.
  handle_ = nullptr;
  return CloseHandle(handle) != 0;
}

void OutputFile::Discard() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

unsigned long CurrentProcessId() {
  return GetCurrentProcessId();
}

void RenameOver(const char* from, const char* to) {
  // Copying is not allowed here, so a target on another volume fails instead of being replaced in
  // more than one step.
  if (!MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) {
    ThrowLastFileError("Cannot replace", to);
  }
}

bool RemoveFile(const char* path) {
  if (DeleteFileA(path)) return true;
  const DWORD code = GetLastError();
  // A missing folder on the way also means that the file is not there.
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

PathKind QueryPathKind(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  // Any failed query counts as missing, including one refused for lack of rights.
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
}

}  // namespace sismova::platform
