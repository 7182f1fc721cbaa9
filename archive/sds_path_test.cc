/*
 * Checks the day-file paths against literal expected strings, then creates folders in a temporary
 * archive, where later steps of that test rely on levels made by earlier ones.
 */
#include "archive/sds_path.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "tests/support/temp_dir.h"

namespace sismova::archive {
namespace {

// Expected paths are written with '/', while the functions tested join with the platform's
// separator.
std::string Native(std::string path) {
  for (char& c : path) c = c == '/' ? platform::kPathSeparator : c;
  return path;
}

TEST(SdsPathTest, DayFilePaths) {
  struct Case {
    ChannelCodes codes;
    YearDay day;
    const char* path;
  };
  // An empty location still keeps its dots, giving "ABC..HHN", and day 1 is padded to 001.
  const Case cases[] = {
      {{"XY", "ABC", "00", "HHZ"}, {2005, 241}, "A/2005/XY/ABC/HHZ.D/XY.ABC.00.HHZ.D.2005.241"},
      {{"XY", "ABC", "", "HHN"}, {2005, 1}, "A/2005/XY/ABC/HHN.D/XY.ABC..HHN.D.2005.001"},
      {{"X", "ABCDE", "7", "BE"}, {2004, 366}, "A/2004/X/ABCDE/BE.D/X.ABCDE.7.BE.D.2004.366"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DayFilePath("A", c.codes, c.day), Native(c.path));
  }
  EXPECT_EQ(DayFileFolder("A", cases[0].codes, 2005), Native("A/2005/XY/ABC/HHZ.D"));
}

TEST(SdsPathTest, CreatesTheMissingLevels) {
  testing::TempDir archive;
  const ChannelCodes codes{"XY", "ABC", "00", "HHZ"};
  const std::string folder = DayFileFolder(archive.path(), codes, 2005);
  EXPECT_TRUE(CreateFoldersBelow(archive.path(), folder));
  EXPECT_EQ(platform::QueryPathKind(folder.c_str()), platform::PathKind::Folder);
  // Again, with every level there, and beside an existing station.
  EXPECT_TRUE(CreateFoldersBelow(archive.path(), folder));
  // The year is the topmost level, so 2006 shares no folder with 2005 and all four levels are new.
  EXPECT_TRUE(CreateFoldersBelow(archive.path(), DayFileFolder(archive.path(), codes, 2006)));
  // A file where a level should be.
  const std::string blocked = DayFileFolder(archive.path(), {"XY", "DEF", "", "HHZ"}, 2005);
  const std::uint8_t byte = 0;
  // Needs 2005/XY, which the first call created.
  platform::AppendToFile((archive / "2005/XY/DEF").c_str(), &byte, 1, true);
  // DEF is a file and cannot hold HHZ.D, so the folder cannot exist afterwards.
  EXPECT_FALSE(CreateFoldersBelow(archive.path(), blocked));
}

}  // namespace
}  // namespace sismova::archive
