// Large zero-filled blocks obtained from the system directly, for buffers that live long and are
// touched in full by the largest files. Their first touch is the cost that matters: on Linux a
// block of 2 MB or more is 2 MB-aligned, mapped up to a 2 MB boundary and asks for transparent huge
// pages, so that one fault maps 2 MB instead of 4 KB (memory_posix.cc); on Windows it is plain
// committed memory, because large pages need a privilege that users do not have
// (memory_win32.cc). Where the system has no huge pages the block is ordinary memory, with nothing
// reported.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sismova::platform {

class LargeBlock {
 public:
  LargeBlock() = default;
  ~LargeBlock();
  LargeBlock(LargeBlock&& other) noexcept;
  LargeBlock& operator=(LargeBlock&& other) noexcept;
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;

  // A zero-filled block of `size` bytes (at least 1), aligned to at least 4096 bytes. Pages are
  // mapped as they are first touched. Returns an empty block when the system has no room for it.
  static LargeBlock Allocate(std::size_t size);

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  LargeBlock(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  void Release();

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace sismova::platform
