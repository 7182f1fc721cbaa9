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

// One open for the whole file: the pieces land in order, and a file of the same name is replaced.
TEST(FileSystemTest, OutputFileIsCreatedAfreshAndWrittenPieceByPiece) {
  testing::TempDir temp;
  const std::string path = temp / ".out.part";
  ASSERT_TRUE(synth::WriteFileBytes(path, {'o', 'l', 'd', ' ', 'b', 'y', 't', 'e', 's'}));
  platform::OutputFile file;
  ASSERT_TRUE(file.Create(path.c_str()));
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(testing::ReadFileText(path), "");
  const std::uint8_t first[] = {'a', 'b'}, second[] = {'c'};
  EXPECT_TRUE(file.Append(first, sizeof first));
  EXPECT_TRUE(file.StillNamed());
  EXPECT_TRUE(file.Append(second, sizeof second));
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(testing::ReadFileText(path), "abc");
  EXPECT_TRUE(file.Close());  // nothing open: nothing to report
}

TEST(FileSystemTest, OutputFileThatCannotBeCreatedSaysWhy) {
  testing::TempDir temp;
  platform::OutputFile file;
  EXPECT_FALSE(file.Create((temp / "missing/.out.part").c_str()));
  EXPECT_EQ(platform::LastErrorText(), "No such file or directory");
  EXPECT_FALSE(file.IsOpen());
}

// Writes to a file whose name was removed succeed and are lost: the file says it has gone.
TEST(FileSystemTest, OutputFileRemovedWhileOpenIsNoLongerNamed) {
  testing::TempDir temp;
  const std::string path = temp / ".out.part";
  platform::OutputFile file;
  ASSERT_TRUE(file.Create(path.c_str()));
  ASSERT_TRUE(platform::RemoveFile(path.c_str()));
  EXPECT_FALSE(file.StillNamed());
  EXPECT_EQ(platform::LastErrorText(), "No such file or directory");
  // Discarding closes it without a word; the name is not brought back.
  file.Discard();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(testing::FileExists(path));
}

// /dev/full takes every write as a full disk does.
TEST(FileSystemTest, OutputFileWriteToAFullDiskFailsWithTheSystemsReason) {
  platform::OutputFile file;
  ASSERT_TRUE(file.Create("/dev/full"));
  const std::uint8_t record[4096] = {};
  EXPECT_FALSE(file.Append(record, sizeof record));
  EXPECT_EQ(platform::LastErrorText(), "No space left on device");
}

}  // namespace
}  // namespace sismova
