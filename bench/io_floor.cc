// The I/O floor of a converting process: what the file operations of its output cost with no work
// between them. Reads INPUT whole with one read, then writes each OUTPUT afresh with the bytes of
// RECORDS records of 4096 bytes, cut from the input: what a write costs does not depend on the
// bytes.
//
// By default it does what the machine allows for that work: the input read into a block of huge
// pages (platform::LargeBlock, as the converter's workspace), each output created, written with
// one write and closed. With --per-record it models the older write pattern instead: the input in
// memory obtained as any program would (operator new), each output removed and then appended to
// with one open-append-close per record.
//
//   sismova-bench-io-floor [--per-record] INPUT OUTPUT RECORDS [OUTPUT RECORDS ...]
// Exit status 1 when a read or write failed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/memory.h"

namespace {

constexpr std::size_t kRecordSize = 4096;

int Fail(const char* what, const char* path) {
  std::perror(path);
  std::fprintf(stderr, "sismova-bench-io-floor: cannot %s %s\n", what, path);
  return 1;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool perRecord = argc > 1 && std::strcmp(argv[1], "--per-record") == 0;
  if (perRecord) {
    --argc;
    ++argv;
  }
  if (argc < 4 || argc % 2 != 0) {
    std::fprintf(stderr,
                 "usage: sismova-bench-io-floor [--per-record] INPUT OUTPUT RECORDS "
                 "[OUTPUT RECORDS ...]\n");
    return 2;
  }
  const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail("open", argv[1]);
  const off_t length = ::lseek(in, 0, SEEK_END);
  if (length < static_cast<off_t>(kRecordSize) || ::lseek(in, 0, SEEK_SET) != 0) {
    return Fail("size", argv[1]);
  }
  const std::size_t size = static_cast<std::size_t>(length);
  std::unique_ptr<std::uint8_t[]> plain;
  sismova::platform::LargeBlock block;
  std::uint8_t* input = nullptr;
  if (perRecord) {
    plain.reset(new std::uint8_t[size]);
    input = plain.get();
  } else {
    block = sismova::platform::LargeBlock::Allocate(size);
    if (!block) return Fail("allocate memory for", argv[1]);
    input = block.data();
  }
  if (::read(in, input, size) != length) return Fail("read", argv[1]);
  ::close(in);

  std::size_t at = 0;
  for (int arg = 2; arg < argc; arg += 2) {
    const char* path = argv[arg];
    const std::size_t records = std::strtoul(argv[arg + 1], nullptr, 10);
    if (!perRecord) {
      // The output's bytes in one piece of the input; wrapping round to its start when they do not
      // fit what is left.
      const std::size_t bytes = records * kRecordSize;
      if (bytes > size) return Fail("take so many records from", argv[1]);
      if (at + bytes > size) at = 0;
      const int out = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (out < 0) return Fail("open", path);
      if (!WriteAll(out, input + at, bytes) || ::close(out) != 0) return Fail("write", path);
      at += bytes;
      continue;
    }
    ::unlink(path);
    for (std::size_t r = 0; r < records; ++r) {
      if (at + kRecordSize > size) at = 0;
      const int out = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
      if (out < 0) return Fail("open", path);
      if (::write(out, input + at, kRecordSize) != static_cast<ssize_t>(kRecordSize) ||
          ::close(out) != 0) {
        return Fail("write", path);
      }
      at += kRecordSize;
    }
  }
  return 0;
}
