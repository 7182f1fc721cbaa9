/*
 * Runs DirectorySearch on real temporary folders holding files, a subfolder and several kinds of
 * symbolic link. ListAll gathers a listing into a map, so the comparison does not depend on the
 * order in which the file system gives the entries.
 */
#include "platform/directory_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova {
namespace {

std::map<std::string, bool> ListAll(const std::string& folder) {
  std::map<std::string, bool> entries;
  platform::DirectorySearch search;
  EXPECT_TRUE(search.Open(folder));
  platform::DirectoryEntry entry;
  while (search.Next(entry)) {
    // The map would hide an entry listed twice; emplace reports it by returning false.
    EXPECT_TRUE(entries.emplace(entry.name, entry.isFolder).second) << entry.name;
  }
  return entries;
}

TEST(DirectorySearchTest, ListsFilesAndFoldersAndLeavesOutLinksToFolders) {
  testing::TempDir temp;
  ASSERT_EQ(::mkdir((temp / "sub").c_str(), 0777), 0);
  ASSERT_TRUE(synth::WriteFileBytes(temp / "file", {1}));
  ASSERT_EQ(::symlink("file", (temp / "to_file").c_str()), 0);
  ASSERT_EQ(::symlink("sub", (temp / "to_sub").c_str()), 0);
  // Leads back to the folder that holds it, so a walk that followed it would never end.
  ASSERT_EQ(::symlink(".", (temp / "loop").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (temp / "dangling").c_str()), 0);

  // to_sub and loop are missing because they lead to folders; dangling leads nowhere and counts as
  // a file.
  const std::map<std::string, bool> expected = {
      {".", true},     {"..", true},       {"sub", true},
      {"file", false}, {"to_file", false}, {"dangling", false},
  };
  EXPECT_EQ(ListAll(temp.path()), expected);
}

TEST(DirectorySearchTest, WhatCannotBeListedFailsToOpen) {
  testing::TempDir temp;
  ASSERT_TRUE(synth::WriteFileBytes(temp / "file", {1}));
  platform::DirectorySearch search;
  EXPECT_FALSE(search.Open(temp / "missing"));
  EXPECT_FALSE(search.Open(temp / "file"));
  platform::DirectoryEntry entry;
  // After a failed Open nothing is open, so Next ends at once.
  EXPECT_FALSE(search.Next(entry));
}

}  // namespace
}  // namespace sismova
