// The I/O floor of a converting process: what the file operations that our output requires cost
// with no work between them. Reads INPUT whole with one read into a buffer obtained as any
// program would (operator new), then for each OUTPUT removes it and appends RECORDS records of
// 4096 bytes with one open-append-close each, as sismova-convert writes its output files. The
// records are cut from the input: what a write costs does not depend on the bytes.
//
//   sismova-bench-io-floor INPUT OUTPUT RECORDS [OUTPUT RECORDS ...]
// Exit status 1 when a read or write failed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr std::size_t kRecordSize = 4096;

int Fail(const char* what, const char* path) {
  std::perror(path);
  std::fprintf(stderr, "sismova-bench-io-floor: cannot %s %s\n", what, path);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::fprintf(stderr,
                 "usage: sismova-bench-io-floor INPUT OUTPUT RECORDS [OUTPUT RECORDS ...]\n");
    return 2;
  }
  const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail("open", argv[1]);
  const off_t length = ::lseek(in, 0, SEEK_END);
  if (length < static_cast<off_t>(kRecordSize) || ::lseek(in, 0, SEEK_SET) != 0) {
    return Fail("size", argv[1]);
  }
  const std::size_t size = static_cast<std::size_t>(length);
  std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[size]);
  if (::read(in, input.get(), size) != length) return Fail("read", argv[1]);
  ::close(in);

  std::size_t at = 0;
  for (int arg = 2; arg < argc; arg += 2) {
    const char* path = argv[arg];
    const long records = std::atol(argv[arg + 1]);
    ::unlink(path);
    for (long r = 0; r < records; ++r) {
      if (at + kRecordSize > size) at = 0;
      const int out = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
      if (out < 0) return Fail("open", path);
      if (::write(out, input.get() + at, kRecordSize) != static_cast<ssize_t>(kRecordSize) ||
          ::close(out) != 0) {
        return Fail("write", path);
      }
      at += kRecordSize;
    }
  }
  return 0;
}
