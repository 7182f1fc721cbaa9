#include "conversion/recorder_file.h"

#include <cstdio>
#include <cstring>

namespace sismova {

namespace {

constexpr std::size_t kStationOffset = 8;
constexpr std::size_t kStationLength = 5;
constexpr std::size_t kDayOffset = 27, kMonthOffset = 29, kYearOffset = 31;
constexpr std::size_t kHourOffset = 34, kMinuteOffset = 36, kSecondOffset = 38;
constexpr std::size_t kSampleRateOffset = 66;

// Offset binary: 0x800000 is zero.
constexpr std::int32_t kSampleOffset = 1 << 23;

std::uint8_t FieldBcd(const std::uint8_t* header, std::size_t offset) {
  return AsciiPairToBcd(static_cast<char>(header[offset]), static_cast<char>(header[offset + 1]));
}

}  // namespace

bool CheckMagic(const ConversionWorkspace& workspace) {
  return std::memcmp(workspace.pInputBuffer.get(), "HEADER1", 7) == 0;
}

std::uint8_t AsciiPairToBcd(char first, char second) {
  return static_cast<std::uint8_t>(((first & 0x0F) << 4) + (second & 0x0F));
}

std::uint8_t BcdToDecimal(std::uint8_t bcd) {
  return static_cast<std::uint8_t>(10 * (bcd >> 4) + (bcd & 0x0F));
}

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

std::int16_t DayOfYear(int month, int day, bool leapYear) {
  int n = 31 * (month - 1);
  if (month > 2) n -= leapYear ? 2 : 3;
  if (month > 4) --n;
  if (month > 6) --n;
  if (month > 9) --n;
  if (month > 11) --n;
  return static_cast<std::int16_t>(n + day);
}

void ParseHeader(ConversionWorkspace& workspace, bool bUseStationCode,
                 std::string_view strStationCode) {
  const std::uint8_t* header = workspace.pInputBuffer.get();
  workspace.nSampleRate = header[kSampleRateOffset] | (header[kSampleRateOffset + 1] << 8);

  std::size_t length = 0;
  if (bUseStationCode) {
    length = strStationCode.size() < kStationLength ? strStationCode.size() : kStationLength;
    std::memcpy(workspace.szStationCode, strStationCode.data(), length);
  } else {
    while (length < kStationLength) {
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

void DecodeSamples(ConversionWorkspace& workspace) {
  const std::uint8_t* group = workspace.pInputBuffer.get() + kRecorderHeaderSize;
  std::int32_t* z = workspace.pSamplesZ.get();
  std::int32_t* n = workspace.pSamplesN.get();
  std::int32_t* e = workspace.pSamplesE.get();
  // A group is one 8-byte load (Z, N and E's low two bytes) and E's top byte, instead of nine byte
  // loads; neither reaches past the group, so the last one may end the buffer.
  for (std::int32_t i = 0; i < workspace.nSampleCount; ++i, group += kSampleGroupSize) {
    std::uint64_t bytes;
    std::memcpy(&bytes, group, sizeof bytes);
    z[i] = static_cast<std::int32_t>(bytes & 0xFFFFFF) - kSampleOffset;
    n[i] = static_cast<std::int32_t>(bytes >> 24 & 0xFFFFFF) - kSampleOffset;
    e[i] = static_cast<std::int32_t>(bytes >> 48 | std::uint32_t{group[8]} << 16) - kSampleOffset;
  }
}

bool IsCodeUsableInPath(const char* szCode) {
  for (const char* c = szCode; *c; ++c) {
    unsigned char u = static_cast<unsigned char>(*c);
    if (u < 0x20 || u == 0x7F || *c == '/' || *c == '\\' || *c == ':') return false;
  }
  return true;
}

}  // namespace sismova
