// The paths of a batch's recorder files, kept compactly: a batch of a million files holds every
// path until it ends, so each folder's text is kept once (the search appends a folder's files one
// after the other) and each file name once, in shared buffers, with no allocation per path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sismova {

// The full paths of the recorder files of a batch, in the order they are converted. Each path is
// given back exactly as it was appended, byte for byte (any bytes, any length).
class SourceFileList {
 public:
  SourceFileList() = default;
  SourceFileList(std::initializer_list<std::string_view> paths);
  // A list of the same paths in the same order.
  SourceFileList(const std::vector<std::string>& paths);  // NOLINT: a list is made from paths

  void push_back(std::string_view path);
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // The path at `index`, made anew from its folder and name.
  std::string operator[](std::size_t index) const;
  std::string back() const { return (*this)[size() - 1]; }

  // The place of the first path equal to `path`, if any. Looks it up in an index built as it is
  // first needed (and extended over paths appended since): calls on one list must not overlap
  // each other, a push_back or a Reorder; operator[] from other threads meanwhile is safe.
  std::optional<std::size_t> Find(std::string_view path) const;

  // Gives back the room kept for paths to come: the list is complete.
  void ShrinkToFit();

  // Puts the paths in a new order: the k-th path becomes the one at order[k], which must be a
  // permutation of the places 0 .. size() - 1.
  void Reorder(const std::vector<std::size_t>& order);

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string;
    const_iterator(const SourceFileList& list, std::size_t index) : list_(&list), index_(index) {}
    std::string operator*() const { return (*list_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++index_;
      return was;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }
    bool operator!=(const const_iterator& other) const { return index_ != other.index_; }

   private:
    const SourceFileList* list_;
    std::size_t index_;
  };
  using iterator = const_iterator;
  using value_type = std::string;
  const_iterator begin() const { return {*this, 0}; }
  const_iterator end() const { return {*this, size()}; }

  friend bool operator==(const SourceFileList& a, const SourceFileList& b);
  friend bool operator!=(const SourceFileList& a, const SourceFileList& b) { return !(a == b); }

 private:
  // A path: the folder part (up to and with its last separator, "/" or "\", possibly empty) by
  // its place in folders_, the rest in names_.
  struct Entry {
    std::uint64_t nameOffset = 0;
    std::uint32_t nameLength = 0;
    std::uint32_t folder = 0;
  };
  std::uint32_t LastFolder() const;  // the folder part appended last
  std::string_view FolderOf(std::uint32_t folder) const;
  std::string_view FolderOf(const Entry& entry) const;
  std::string_view NameOf(const Entry& entry) const {
    return {names_.data() + entry.nameOffset, entry.nameLength};
  }
  bool Equals(const Entry& entry, std::string_view path) const;
  std::uint64_t HashOf(const Entry& entry) const;
  void IndexUpTo(std::size_t count) const;

  std::vector<Entry> entries_;
  std::string names_;                        // every file name, one after the other
  std::string folderText_;                   // every folder part, one after the other
  std::vector<std::uint64_t> folderStarts_;  // of each folder part in folderText_, and its end
  // Find's open-addressing index: each slot 0 or a place + 1; entries_[0, indexed_) are in it.
  mutable std::vector<std::uint32_t> slots_;
  mutable std::size_t indexed_ = 0;
};

}  // namespace sismova
