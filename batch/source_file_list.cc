/*
 * Keeps paths as small entries that point into shared text. push_back cuts a path after its last
 * separator, stores the folder part when it differs from the one appended last, and appends the
 * name; operator[] joins the two again. Find searches a hash index that IndexUpTo first extends
 * over the entries appended since, so this const call changes shared state. Reorder moves the
 * entries alone and drops the index, whose slots hold places.
 */
#include "batch/source_file_list.h"

#include <limits>
#include <stdexcept>

#include "batch/compact_text_map.h"

namespace sismova {

namespace {

// The highest place is then 4294967293, so place + 1 fits a 32-bit slot and 0 is left to mean
// empty.
constexpr std::size_t kMostPaths = std::numeric_limits<std::uint32_t>::max() - 1;

}  // namespace

SourceFileList::SourceFileList(std::initializer_list<std::string_view> paths) {
  for (const std::string_view path : paths) push_back(path);
}

SourceFileList::SourceFileList(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) push_back(path);
}

void SourceFileList::push_back(std::string_view path) {
  // "/card/d1/F000001.R01" gives "/card/d1/" and "F000001.R01"; "x.r01" has an empty folder part,
  // "/card/d1/" an empty name.
  const std::size_t split = path.find_last_of("/\\");
  const std::string_view folder =
      split == std::string_view::npos ? std::string_view() : path.substr(0, split + 1);
  const std::string_view name = path.substr(folder.size());
  if (entries_.size() >= kMostPaths || name.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("too many or too long paths for one batch");
  }
  // The search appends a folder's files together: most paths share the last folder part.
  if (folderStarts_.empty() || FolderOf(LastFolder()) != folder) {
    // The leading 0 lets folder k run from start k to start k + 1: after "/card/d1/" the starts
    // are 0 and 9. A folder returned to later is stored again under a new number.
    if (folderStarts_.empty()) folderStarts_.push_back(0);
    if (folderStarts_.size() - 1 >= kMostPaths) {
      throw std::length_error("too many or too long paths for one batch");
    }
    folderText_.append(folder);
    folderStarts_.push_back(folderText_.size());
  }
  Entry entry;
  entry.nameOffset = names_.size();
  entry.nameLength = static_cast<std::uint32_t>(name.size());
  entry.folder = LastFolder();
  names_.append(name);
  entries_.push_back(entry);
}

std::uint32_t SourceFileList::LastFolder() const {
  return static_cast<std::uint32_t>(folderStarts_.size() - 2);
}

std::string_view SourceFileList::FolderOf(std::uint32_t folder) const {
  const std::uint64_t start = folderStarts_[folder];
  return {folderText_.data() + start, static_cast<std::size_t>(folderStarts_[folder + 1] - start)};
}

std::string_view SourceFileList::FolderOf(const Entry& entry) const {
  return FolderOf(entry.folder);
}

std::string SourceFileList::operator[](std::size_t index) const {
  const Entry& entry = entries_[index];
  const std::string_view folder = FolderOf(entry);
  const std::string_view name = NameOf(entry);
  std::string path;
  path.reserve(folder.size() + name.size());
  path.append(folder).append(name);
  return path;
}

bool SourceFileList::Equals(const Entry& entry, std::string_view path) const {
  const std::string_view folder = FolderOf(entry);
  return path.size() == folder.size() + entry.nameLength &&
         path.substr(0, folder.size()) == folder && path.substr(folder.size()) == NameOf(entry);
}

// Find hashes the whole path in one call, so HashText carried on from folder to name must give the
// same value as over the joined text.
std::uint64_t SourceFileList::HashOf(const Entry& entry) const {
  return HashText(NameOf(entry), HashText(FolderOf(entry)));
}

void SourceFileList::IndexUpTo(std::size_t count) const {
  // At most half full, so that a search meets an empty slot soon.
  if (slots_.size() < 2 * count) {
    // The capacity stays a power of two for the mask below: 9 paths need 18 slots and get 32. A
    // new size moves the slots that hashes fall in, so indexing starts over.
    std::size_t capacity = 16;
    while (capacity < 2 * count) capacity *= 2;
    slots_.assign(capacity, 0);
    indexed_ = 0;
  }
  const std::size_t mask = slots_.size() - 1;
  for (; indexed_ < count; ++indexed_) {
    std::size_t slot = static_cast<std::size_t>(HashOf(entries_[indexed_])) & mask;
    bool present = false;
    while (slots_[slot] != 0) {
      // A path met again keeps the place it was first found at.
      const Entry& earlier = entries_[slots_[slot] - 1];
      // The folder texts are compared, not their numbers, since one folder may be stored under
      // several.
      if (FolderOf(earlier) == FolderOf(entries_[indexed_]) &&
          NameOf(earlier) == NameOf(entries_[indexed_])) {
        present = true;
        break;
      }
      slot = (slot + 1) & mask;
    }
    if (!present) slots_[slot] = static_cast<std::uint32_t>(indexed_ + 1);
  }
}

std::optional<std::size_t> SourceFileList::Find(std::string_view path) const {
  // Without entries there may be no slots, and the mask would come from a size of 0.
  if (entries_.empty()) return std::nullopt;
  IndexUpTo(entries_.size());
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = static_cast<std::size_t>(HashText(path)) & mask; slots_[slot] != 0;
       slot = (slot + 1) & mask) {
    const std::size_t index = slots_[slot] - 1;
    if (Equals(entries_[index], path)) return index;
  }
  return std::nullopt;
}

void SourceFileList::ShrinkToFit() {
  entries_.shrink_to_fit();
  names_.shrink_to_fit();
  folderText_.shrink_to_fit();
  folderStarts_.shrink_to_fit();
}

void SourceFileList::Reorder(const std::vector<std::size_t>& order) {
  std::vector<Entry> entries;
  entries.reserve(entries_.size());
  // With order {3, 0, 2, 1} the old place 3 comes first. at() throws on a place out of range while
  // entries_ is still untouched.
  for (const std::size_t index : order) entries.push_back(entries_.at(index));
  entries_ = std::move(entries);
  // The places changed: the index is built anew when next needed.
  slots_.clear();
  slots_.shrink_to_fit();
  indexed_ = 0;
}

bool operator==(const SourceFileList& a, const SourceFileList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Texts are compared because offsets and folder numbers can differ between equal lists, as
    // after a Reorder.
    if (!b.Equals(b.entries_[i], a[i])) return false;
  }
  return true;
}

}  // namespace sismova
