// The codes that name a recording: its components and the widths of the station, network,
// location and channel codes, as a record header's fields hold them.
#pragma once

#include <cstddef>
#include <string_view>

namespace sismova {

// The components of a sample group in their order (bComponent 0, 1, 2), by the letter that ends
// their channel codes.
inline constexpr std::size_t kComponentCount = 3;
inline constexpr char kComponentLetters[kComponentCount + 1] = "ZNE";

inline constexpr std::size_t kStationCodeLength = 5;
inline constexpr std::size_t kNetworkCodeLength = 2;
inline constexpr std::size_t kLocationCodeLength = 2;
inline constexpr std::size_t kChannelCodeLength = 3;
// The channel code without its component letter, as the user gives it.
inline constexpr std::size_t kChannelIdLength = kChannelCodeLength - 1;

// A code as it stands in names and as a record reader gives it back: the text of at most `width`
// characters up to its first space (the padding of a fixed-width field) or terminator.
inline std::string_view Unpadded(const char* code, std::size_t width) {
  std::size_t length = 0;
  while (length < width && code[length] && code[length] != ' ') ++length;
  return std::string_view(code, length);
}

}  // namespace sismova
