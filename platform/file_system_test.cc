#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova {
namespace {

TEST(FileSystemTest, RenameOverTakesTheFinalNameWithTheNewBytes) {
  testing::TempDir temp;
  const std::string part = temp / ".part", final = temp / "final";
  ASSERT_TRUE(synth::WriteFileBytes(final, {'o', 'l', 'd'}));
  ASSERT_TRUE(synth::WriteFileBytes(part, {'n', 'e', 'w'}));
  platform::RenameOver(part.c_str(), final.c_str());
  EXPECT_EQ(testing::ReadFileText(final), "new");
  EXPECT_FALSE(testing::FileExists(part));
  // A final name that is not there yet is simply taken.
  ASSERT_TRUE(synth::WriteFileBytes(part, {'x'}));
  platform::RenameOver(part.c_str(), (temp / "fresh").c_str());
  EXPECT_EQ(testing::ReadFileText(temp / "fresh"), "x");
}

TEST(FileSystemTest, RenameOverThatFailsSaysWhyAndLeavesBothAsTheyWere) {
  testing::TempDir temp;
  const std::string part = temp / ".part", folder = temp / "taken";
  ASSERT_TRUE(synth::WriteFileBytes(part, {'n'}));
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  ASSERT_TRUE(synth::WriteFileBytes(folder + "/inside", {'i'}));
  try {
    platform::RenameOver(part.c_str(), folder.c_str());
    ADD_FAILURE() << "a folder was replaced by a file";
  } catch (const platform::FileError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot replace " + folder + ": Is a directory.");
    EXPECT_EQ(error.path(), folder);
    EXPECT_EQ(error.reason(), "Is a directory");
  }
  EXPECT_EQ(testing::ReadFileText(part), "n");
  EXPECT_EQ(testing::ReadFileText(folder + "/inside"), "i");
}

TEST(FileSystemTest, RemoveFileIsTrueOnceTheFileIsGone) {
  testing::TempDir temp;
  const std::string file = temp / "file";
  ASSERT_TRUE(synth::WriteFileBytes(file, {1}));
  EXPECT_TRUE(platform::RemoveFile(file.c_str()));
  EXPECT_FALSE(testing::FileExists(file));
  EXPECT_TRUE(platform::RemoveFile(file.c_str()));
  // A folder is no file to remove: it stays, and the caller hears of it.
  EXPECT_FALSE(platform::RemoveFile(temp.path().c_str()));
  EXPECT_TRUE(testing::FileExists(temp.path()));
}

TEST(FileSystemTest, TemporaryNamesAreHiddenAndOwnedByProcessAndTag) {
  char name[64];
  std::string expected = ".";
  expected += std::to_string(::getpid());
  expected += "-3Z.part";
  EXPECT_EQ(platform::FormTemporaryFileName(name, sizeof name, "3Z"),
            static_cast<int>(expected.size()));
  EXPECT_EQ(std::string(name), expected);
  char other[64];
  platform::FormTemporaryFileName(other, sizeof other, "4Z");
  EXPECT_STRNE(other, name);
}

}  // namespace
}  // namespace sismova
