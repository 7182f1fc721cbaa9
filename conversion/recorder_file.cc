#include "conversion/recorder_file.h"

#include <cstdio>
#include <cstring>

#include "mseed/utc_time.h"
#include "platform/file_system.h"

namespace sismova {

namespace {

constexpr std::size_t kStationOffset = 8;
constexpr std::size_t kDayOffset = 27, kMonthOffset = 29, kYearOffset = 31;
constexpr std::size_t kHourOffset = 34, kMinuteOffset = 36, kSecondOffset = 38;
constexpr std::size_t kSampleRateOffset = 66;

std::uint8_t FieldBcd(const std::uint8_t* header, std::size_t offset) {
  return AsciiPairToBcd(static_cast<char>(header[offset]), static_cast<char>(header[offset + 1]));
}

// The samples at `at`, `at` + 9, ... as the 24 bits above bit kShift of a 4-byte load. One sample
// a step: unrolled by four, the compiler assembled the four in a stack slot and reloaded it before
// the stores had landed, which made a small file's conversion a third slower.
template <unsigned kShift>
void DecodeComponent(const std::uint8_t* at, std::int32_t count, std::int32_t* samples) {
  for (std::int32_t i = 0; i < count; ++i, at += kSampleGroupSize) {
    std::uint32_t word;
    std::memcpy(&word, at, sizeof word);
    samples[i] = static_cast<std::int32_t>(word >> kShift & 0xFFFFFF) - kSampleOffset;
  }
}

}  // namespace

bool CheckMagic(const ConversionWorkspace& workspace) {
  return std::memcmp(workspace.pInputBuffer.get(), "HEADER1", 7) == 0;
}

RecorderFileRead ReadRecorderHeader(ConversionWorkspace& workspace, const char* path,
                                    RecorderFileExtent extent) {
  RecorderFileRead read;
  const auto fault = [&](RecorderFileFault found) {
    read.fault = found;
    return read;
  };
  platform::InputFile file;
  if (!file.Open(path)) {
    read.reason = platform::LastErrorText();
    return fault(RecorderFileFault::kCannotOpen);
  }
  read.length = file.Length();
  const bool whole = extent == RecorderFileExtent::kWholeFile;
  // Too large for the workspace: refused before anything of it is read.
  if (whole && read.length > kInputBufferSize) return fault(RecorderFileFault::kTooLong);
  if (!whole && read.length < kMinRecorderFileSize) return fault(RecorderFileFault::kTooShort);
  if (!file.ReadAll(workspace.pInputBuffer.get(),
                    whole ? static_cast<std::size_t>(read.length) : kRecorderHeaderSize)) {
    read.reason = platform::LastErrorText();
    return fault(RecorderFileFault::kCannotRead);
  }
  // Beyond the file's length the buffer holds what an earlier file left: a file too short for the
  // header and one sample group is refused before any of it is taken as header.
  if (read.length < kMinRecorderFileSize) return fault(RecorderFileFault::kTooShort);
  if (!CheckMagic(workspace)) return fault(RecorderFileFault::kNotRecorderFile);
  return read;
}

std::uint8_t AsciiPairToBcd(char first, char second) {
  return static_cast<std::uint8_t>(((first & 0x0F) << 4) + (second & 0x0F));
}

std::uint8_t BcdToDecimal(std::uint8_t bcd) {
  return static_cast<std::uint8_t>(10 * (bcd >> 4) + (bcd & 0x0F));
}

void ParseHeader(ConversionWorkspace& workspace, bool bUseStationCode,
                 std::string_view strStationCode) {
  const std::uint8_t* header = workspace.pInputBuffer.get();
  workspace.nSampleRate = header[kSampleRateOffset] | (header[kSampleRateOffset + 1] << 8);

  std::size_t length = 0;
  if (bUseStationCode) {
    length =
        strStationCode.size() < kStationCodeLength ? strStationCode.size() : kStationCodeLength;
    std::memcpy(workspace.szStationCode, strStationCode.data(), length);
  } else {
    while (length < kStationCodeLength) {
      char c = static_cast<char>(header[kStationOffset + length]);
      if (c == ' ' || c == '\0') break;
      workspace.szStationCode[length++] = c;
    }
  }
  workspace.szStationCode[length] = '\0';

  std::uint8_t hourBcd = FieldBcd(header, kHourOffset);
  std::uint8_t minuteBcd = FieldBcd(header, kMinuteOffset);
  std::uint8_t secondBcd = FieldBcd(header, kSecondOffset);
  std::uint8_t dayBcd = FieldBcd(header, kDayOffset);
  std::uint8_t monthBcd = FieldBcd(header, kMonthOffset);
  std::uint8_t yearBcd = FieldBcd(header, kYearOffset);
  workspace.bHour = BcdToDecimal(hourBcd);
  workspace.bStartMinute = BcdToDecimal(minuteBcd);
  workspace.bStartSecond = BcdToDecimal(secondBcd);
  workspace.bDay = BcdToDecimal(dayBcd);
  workspace.bMonth = BcdToDecimal(monthBcd);
  workspace.bYear = BcdToDecimal(yearBcd);
  // Two-digit years: 71 to 99 are the 1900s, 00 to 70 the 2000s.
  workspace.wYear = static_cast<std::int16_t>(workspace.bYear > 70 ? 1900 + workspace.bYear
                                                                   : 2000 + workspace.bYear);
  workspace.wDayOfYear = DayOfYear(workspace.bMonth, workspace.bDay, IsLeapYear(workspace.wYear));
  std::snprintf(workspace.szDateTimeStamp, sizeof workspace.szDateTimeStamp,
                "%02X%02X%02X_%02X%02X%02X", yearBcd, monthBcd, dayBcd, hourBcd, minuteBcd,
                secondBcd);
}

void SetFileSizes(ConversionWorkspace& workspace, std::uint64_t length) {
  workspace.dwFileSize = static_cast<std::uint32_t>(length);
  workspace.nDataBytes = static_cast<std::int32_t>(workspace.dwFileSize - kRecorderHeaderSize);
  workspace.nSampleCount = workspace.nDataBytes / static_cast<std::int32_t>(kSampleGroupSize);
}

void DecodeSamples(const ConversionWorkspace& workspace, std::uint8_t component, std::int32_t first,
                   std::int32_t count, std::int32_t* samples) {
  // One 4-byte load per sample, never reaching past its group, so the last group may end the
  // buffer: Z and N are the low three bytes of the load at their own offset, E (the group's last
  // three bytes) the high three of the load that starts one byte before it.
  const std::uint8_t* groups = workspace.pInputBuffer.get() + kRecorderHeaderSize +
                               static_cast<std::size_t>(first) * kSampleGroupSize;
  switch (component) {
    case 0:
      DecodeComponent<0>(groups, count, samples);
      break;
    case 1:
      DecodeComponent<0>(groups + 3, count, samples);
      break;
    default:
      DecodeComponent<8>(groups + 5, count, samples);
      break;
  }
}

std::string PrintableBytes(const std::uint8_t* bytes, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] >= 0x20 && bytes[i] < 0x7F) {
      text += static_cast<char>(bytes[i]);
    } else {
      char szHex[5];
      std::snprintf(szHex, sizeof szHex, "\\x%02X", bytes[i]);
      text += szHex;
    }
  }
  return text;
}

namespace {

bool AreDigits(const std::uint8_t* at, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (at[i] < '0' || at[i] > '9') return false;
  }
  return true;
}

int TwoDigits(const std::uint8_t* at) {
  return 10 * (at[0] - '0') + (at[1] - '0');
}

// "DD-MM-YY" or "HH:MM:SS" from the three two-character fields at `at`, as found.
std::string ShowField(const std::uint8_t* at, char separator) {
  return PrintableBytes(at, 2) + separator + PrintableBytes(at + 2, 2) + separator +
         PrintableBytes(at + 4, 2);
}

int DaysInMonth(int month, int year) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// A station code from a header names a folder and files on every system the outputs may reach.
bool IsStationCodeUsable(const char* szCode) {
  const std::size_t length = std::strlen(szCode);
  if (length == 0 || length > kStationCodeLength) return false;
  if (std::strcmp(szCode, ".") == 0 || std::strcmp(szCode, "..") == 0) return false;
  for (const char* c = szCode; *c; ++c) {
    const unsigned char u = static_cast<unsigned char>(*c);
    if (u <= 0x20 || u >= 0x7F || std::strchr("/\\:*?\"<>|", *c)) return false;
  }
  return true;
}

}  // namespace

std::string FindHeaderFault(const ConversionWorkspace& workspace, bool bStationFromHeader) {
  const std::uint8_t* header = workspace.pInputBuffer.get();
  const std::uint8_t* date = header + kDayOffset;
  const std::uint8_t* time = header + kHourOffset;
  // Digits one to six of each field lie in one run: day, month, year and hour, minute, second.
  static_assert(kMonthOffset == kDayOffset + 2 && kYearOffset == kDayOffset + 4);
  static_assert(kMinuteOffset == kHourOffset + 2 && kSecondOffset == kHourOffset + 4);
  if (!AreDigits(date, 6)) return "date " + ShowField(date, '-') + " is not six digits";
  const int day = TwoDigits(date), month = TwoDigits(date + 2);
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(month, workspace.wYear)) {
    return "date " + ShowField(date, '-') + " is not a date";
  }
  if (!AreDigits(time, 6)) return "time " + ShowField(time, ':') + " is not six digits";
  if (TwoDigits(time) > 23 || TwoDigits(time + 2) > 59 || TwoDigits(time + 4) > 59) {
    return "time " + ShowField(time, ':') + " is not a time of day";
  }
  if (bStationFromHeader && !IsStationCodeUsable(workspace.szStationCode)) {
    return "station code \"" +
           PrintableBytes(reinterpret_cast<const std::uint8_t*>(workspace.szStationCode),
                          std::strlen(workspace.szStationCode)) +
           "\" cannot name a folder or a file";
  }
  return {};
}

}  // namespace sismova
