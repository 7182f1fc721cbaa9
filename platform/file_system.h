// The file-system operations the conversion needs, behind one API with a POSIX and a Win32
// backend (file_system_posix.cc, file_system_win32.cc). Paths are 8-bit text, NUL-terminated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace sismova::platform {

// The platform's path separator: "\" on Windows, "/" elsewhere. Paths are joined by plain
// concatenation with it.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Raised when an existing output file cannot be replaced, or a write to one fails or is short.
// what() reads like "Cannot write <path>: No space left on device."
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& verb, std::string path, std::string reason)
      : std::runtime_error(verb + " " + path + ": " + reason + "."),
        path_(std::move(path)),
        reason_(std::move(reason)) {}
  const std::string& path() const { return path_; }
  // The system's text, without a final period: "No space left on device".
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

// The system's own text for its last error (errno or GetLastError()), without a final period.
std::string LastErrorText();

// Throws FileError "<verb> <path>: <the system's text of its last error>."
[[noreturn]] void ThrowLastFileError(const char* verb, const char* path);

// A recorder file opened for reading with exclusive access: the open fails while another process
// holds the file open exclusively (POSIX: an flock(2) lock; Win32: any open handle, share mode 0).
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // False when the file does not exist, is not a regular file, or cannot be opened exclusively,
  // with LastErrorText() giving the reason ("In use by another program" for a lock another
  // program holds on POSIX; Windows says it in its own words).
  bool Open(const char* path);
  // Length in bytes as the file system reports it.
  std::uint64_t Length() const;
  // One read of exactly `size` bytes from offset 0 into `buffer`. False on a failed or short read,
  // with LastErrorText() giving the reason.
  bool ReadAll(std::uint8_t* buffer, std::size_t size);
  // Exactly `size` bytes from `offset` into `buffer`. False on a failed or short read.
  bool ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size);
  void Close();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// Creates the last level of `path`. True when it was made or something of that name is there
// already (should that be a file, opening a file inside it says so); false, with LastErrorText()
// giving the system's reason, when it cannot be made (the destination is missing or may not be
// written).
bool CreateFolder(const char* path);

// An output file while it is written: created afresh, written at its end piece after piece, and
// closed once, so that a file of many records costs one open and one close.
class OutputFile {
 public:
  OutputFile() = default;
  // Closes a file still open, as Discard does.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates `path` empty, replacing a file of that name, after closing any file still open here.
  // False, with LastErrorText() giving the system's reason, when it cannot be created.
  bool Create(const char* path);
  bool IsOpen() const;
  // Whether the file created is still reachable under its name. False, with LastErrorText()
  // giving "No such file or directory", once it (or a folder above it) has been removed: what is
  // written after that could never be renamed into place. On Windows an open output cannot be
  // removed, so it stays reachable.
  bool StillNamed() const;
  // Writes `size` bytes at the end of the open file. False, with LastErrorText() giving the
  // system's reason, when the write fails or is short (a full disk).
  bool Append(const std::uint8_t* data, std::size_t size);
  // Closes the file. False, with LastErrorText() giving the reason, when the system reports that
  // what was written could not be kept; the file is closed either way. True when none was open.
  bool Close();
  // Closes the file without a word: for a file that is about to be removed.
  void Discard();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// Opens `path` for appending, writes `size` bytes at its end and closes it. With `createIfAbsent`
// a missing file is created; without, a missing file is an open failure. Returns false when the
// file cannot be opened; throws FileError when the write or the close fails or is short.
bool AppendToFile(const char* path, const std::uint8_t* data, std::size_t size,
                  bool createIfAbsent);

// The id the system gives this process.
unsigned long CurrentProcessId();

// Writes into `name` (of `size` bytes) a file name for an output while it is written, before it
// is renamed over its final name: it starts with "." so that no search for recorder files takes
// it, ends in ".part", and holds this process's id and `tag`, so two runs never share one, nor two
// writers of one run that pass different tags. At most 17 characters more than `tag`. Returns the
// length as snprintf does; allocates nothing.
int FormTemporaryFileName(char* name, std::size_t size, const char* tag);

// Renames the file `from` over `to`, replacing a file that is there, in one step: a reader of `to`
// sees the old file or the new one, never a mixture. Throws FileError "Cannot replace <to>: <the
// system's reason>." when that fails (`to` is a folder, is read-only on Windows, or may not be
// changed); `from` is left as it was then.
void RenameOver(const char* from, const char* to);

// Removes the file at `path`. True when it is gone or was never there; false when it stays.
bool RemoveFile(const char* path);

// Attribute query of a path, as the batch needs it.
enum class PathKind { Missing, Folder, File };
PathKind QueryPathKind(const char* path);

}  // namespace sismova::platform
