// A map from texts to small values for what a batch remembers of every file until it ends (the
// output names it has seen): the keys' bytes one after another in one buffer, each entry a few
// bytes beside them, and no allocation per key.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sismova {

// FNV-1a of `bytes`, continued from `hash`: the hash of a text given in pieces is that of the
// whole.
inline std::uint64_t HashText(std::string_view bytes,
                              std::uint64_t hash = 14695981039346656037ull) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

template <typename Value>
class CompactTextMap {
 public:
  // The value of `key`; null when it has none. Valid until the next Set or Clear.
  const Value* Find(std::string_view key) const {
    if (slots_.empty()) return nullptr;
    const std::size_t slot = SlotOf(key);
    return slots_[slot] == 0 ? nullptr : &entries_[slots_[slot] - 1].value;
  }

  // Gives `key` the value `value`, replacing any it had.
  void Set(std::string_view key, const Value& value) {
    if (2 * (entries_.size() + 1) > slots_.size()) Grow();
    const std::size_t slot = SlotOf(key);
    if (slots_[slot] != 0) {
      entries_[slots_[slot] - 1].value = value;
      return;
    }
    if (entries_.size() >= kMostEntries || key.size() > kMostEntries) {
      throw std::length_error("too many or too long texts for one map");
    }
    // A key never straddles two blocks; a block is filled before the next is begun, so the
    // buffers grow without copying and without spare room beyond the last block.
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < key.size()) {
      blocks_.emplace_back();
      blocks_.back().reserve(std::max(kBlockSize, key.size()));
    }
    std::string& block = blocks_.back();
    entries_.push_back({static_cast<std::uint32_t>(blocks_.size() - 1),
                        static_cast<std::uint32_t>(block.size()),
                        static_cast<std::uint32_t>(key.size()), value});
    block.append(key);
    slots_[slot] = static_cast<std::uint32_t>(entries_.size());
  }

  void Clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    entries_ = {};
    slots_.clear();
    slots_.shrink_to_fit();
  }

  std::size_t size() const { return entries_.size(); }

 private:
  static constexpr std::size_t kMostEntries = std::numeric_limits<std::uint32_t>::max() - 1;

  static constexpr std::size_t kBlockSize = 64 * 1024;

  struct Entry {
    std::uint32_t block;
    std::uint32_t keyOffset;  // in its block
    std::uint32_t keyLength;
    Value value;
  };

  std::string_view KeyOf(const Entry& entry) const {
    return {blocks_[entry.block].data() + entry.keyOffset, entry.keyLength};
  }

  // The slot holding `key`, or the empty one where it would go.
  std::size_t SlotOf(std::string_view key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = static_cast<std::size_t>(HashText(key)) & mask;
    while (slots_[slot] != 0 && KeyOf(entries_[slots_[slot] - 1]) != key) slot = (slot + 1) & mask;
    return slot;
  }

  // At most half full, so that a search meets an empty slot soon.
  void Grow() {
    slots_.assign(slots_.empty() ? 16 : 2 * slots_.size(), 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      slots_[SlotOf(KeyOf(entries_[i]))] = static_cast<std::uint32_t>(i + 1);
    }
  }

  std::vector<std::string> blocks_;  // the keys' bytes, one after another
  std::deque<Entry> entries_;
  std::vector<std::uint32_t> slots_;  // 0, or the place of an entry + 1
};

}  // namespace sismova
