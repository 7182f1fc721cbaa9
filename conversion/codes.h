// The codes that name a recording: its components and the widths of the station, network,
// location and channel codes, as a record header's fields hold them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mseed/record_header.h"

namespace sismova {

// The components of a sample group in their order (bComponent 0, 1, 2), by the letter that ends
// their channel codes.
inline constexpr std::size_t kComponentCount = 3;
inline constexpr char kComponentLetters[kComponentCount + 1] = "ZNE";

inline constexpr std::size_t kStationCodeLength = mseed::kStation.size;
inline constexpr std::size_t kNetworkCodeLength = mseed::kNetwork.size;
inline constexpr std::size_t kLocationCodeLength = mseed::kLocation.size;
inline constexpr std::size_t kChannelCodeLength = mseed::kChannel.size;
// The channel code without its component letter, as the user gives it.
inline constexpr std::size_t kChannelIdLength = kChannelCodeLength - 1;

// What a typed code may be, on every host: what SEED and the SDS layout can hold, upper-case
// ASCII letters and digits, 1 to `width` of them. A lower-case letter is told apart so that a host
// can offer the upper-case form.
enum class CodeFault {
  kNone,
  kEmpty,
  kTooLong,         // longer than the field's width: refused, never cut
  kLowerCase,       // otherwise upper-case letters and digits, with at least one lower-case letter
  kOtherCharacter,  // a character that is neither an ASCII letter nor a digit
};

inline constexpr bool IsCodeCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

inline constexpr bool IsLowerCaseLetter(char c) {
  return c >= 'a' && c <= 'z';
}

inline constexpr CodeFault FindCodeFault(std::string_view code, std::size_t width) {
  if (code.empty()) return CodeFault::kEmpty;
  if (code.size() > width) return CodeFault::kTooLong;
  bool lowerCase = false;
  for (const char c : code) {
    if (IsLowerCaseLetter(c)) {
      lowerCase = true;
    } else if (!IsCodeCharacter(c)) {
      return CodeFault::kOtherCharacter;
    }
  }
  return lowerCase ? CodeFault::kLowerCase : CodeFault::kNone;
}

// The code with its lower-case letters made upper case: the form a host offers for kLowerCase.
inline std::string UpperCaseCode(std::string_view code) {
  std::string upper(code);
  for (char& c : upper) {
    if (IsLowerCaseLetter(c)) c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// A code as it stands in names and as a record reader gives it back: the text of at most `width`
// characters up to its first space (the padding of a fixed-width field) or terminator.
inline std::string_view Unpadded(const char* code, std::size_t width) {
  std::size_t length = 0;
  while (length < width && code[length] && code[length] != ' ') ++length;
  return std::string_view(code, length);
}

}  // namespace sismova
