/*
 * Runs FindSourceFiles on small folder trees built afresh in a temporary folder and compares the
 * paths it appends with those expected. The files hold a single zero byte, since names alone
 * decide what is chosen. Listing order belongs to the file system, so a test with several results
 * either sorts both sides or derives its expectation from the folder's own listing.
 */
#include "batch/find_source_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "tests/support/temp_dir.h"
#include "tools/recorder_synth.h"

namespace sismova {
namespace {

// Creates one level only, so a parent must be made before its children. A failed ASSERT here
// leaves just this helper; the calling test runs on.
void MakeFolder(const std::string& path) {
  ASSERT_EQ(::mkdir(path.c_str(), 0777), 0) << path;
}

void MakeFile(const std::string& path) {
  ASSERT_TRUE(synth::WriteFileBytes(path, {0})) << path;
}

TEST(FindSourceFilesTest, ChoosesFilesByTheirExtension) {
  testing::TempDir temp;
  // Only the start of the extension counts: "data.r123" passes on "r12", and "r01", having no dot,
  // is its own extension.
  const std::vector<std::string> chosen = {"X0001143.R01", "data.r00",    "data.R99", "a.b.r07",
                                           "data.r123",    "data.R12abc", "r01",      "R12abc"};
  // The last dot decides, so "data.r01.bak" has the extension "bak"; "data.R0A" fails at its
  // second digit, and ".r01" is skipped for its leading dot.
  const std::vector<std::string> notChosen = {"data.r1",      "data.r",  "data.R0A", "DATA.RAW",
                                              "data.r01.bak", "r01.txt", "data",     ".r01"};
  for (const auto& name : chosen) MakeFile(temp / name);
  for (const auto& name : notChosen) MakeFile(temp / name);
  // Hidden folders are not searched; a folder with a recorder file's name is searched, not listed.
  MakeFolder(temp / ".hidden");
  MakeFile(temp / ".hidden/h.r01");
  MakeFolder(temp / "data.r01");
  MakeFile(temp / "data.r01/inner.r02");

  SourceFileList list;
  FindSourceFiles(list, temp.path(), true);
  std::vector<std::string> expected;
  for (const auto& name : chosen) expected.push_back(temp / name);
  expected.push_back(temp / "data.r01/inner.r02");
  std::vector<std::string> found(list.begin(), list.end());
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
}

TEST(FindSourceFilesTest, SubfoldersComeDepthFirstWhereTheyAreListed) {
  testing::TempDir temp;
  const std::string a = temp / "A";
  MakeFolder(a);
  MakeFile(a + "/a.r01");
  MakeFolder(a + "/B");
  MakeFile(a + "/B/b.r02");
  MakeFile(a + "/B/b.r03");
  MakeFolder(a + "/B/C");
  MakeFile(a + "/B/C/c.r04");
  MakeFile(a + "/c.r05");
  MakeFile(a + "/d.txt");

  // Each folder's chosen files and subtrees, in that folder's own listing order.
  std::function<void(const std::string&, std::vector<std::string>&)> expect =
      [&](const std::string& folder, std::vector<std::string>& out) {
        for (const auto& name : testing::ListedNames(folder)) {
          const std::string path = folder + "/" + name;
          if (std::filesystem::is_directory(path)) {
            expect(path, out);
          } else if (name != "d.txt") {
            out.push_back(path);
          }
        }
      };
  std::vector<std::string> expected;
  expect(a, expected);
  // Guards the expectation itself: a.r01, b.r02, b.r03, c.r04 and c.r05, without d.txt.
  ASSERT_EQ(expected.size(), 5u);

  SourceFileList list;
  FindSourceFiles(list, a, true);
  EXPECT_EQ(list, expected);
}

TEST(FindSourceFilesTest, WithoutSubfoldersOnlyTheFolderItself) {
  testing::TempDir temp;
  MakeFile(temp / "top.r01");
  // The folder's name fits the extension rule, yet it must be neither listed as a file nor
  // entered.
  MakeFolder(temp / "sub.r02");
  MakeFile(temp / "sub.r02/below.r03");
  SourceFileList list;
  FindSourceFiles(list, temp.path(), false);
  EXPECT_EQ(list, SourceFileList{temp / "top.r01"});
}

TEST(FindSourceFilesTest, FolderTextIsJoinedAsGiven) {
  testing::TempDir temp;
  MakeFile(temp / "x.r01");
  // An entry already present shows that the search appends and does not clear the list.
  SourceFileList list = {"kept"};
  FindSourceFiles(list, temp.path() + "/", true);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(list, (SourceFileList{"kept", temp.path() + "//x.r01"}));
}

TEST(FindSourceFilesTest, NothingFromWhatIsNoFolder) {
  testing::TempDir temp;
  MakeFile(temp / "x.r01");
  MakeFolder(temp / "empty");
  for (const std::string& folder : {temp / "missing", temp / "x.r01", temp / "empty"}) {
    SourceFileList list = {"kept"};
    FindSourceFiles(list, folder, true);
    EXPECT_EQ(list, SourceFileList{"kept"}) << folder;
  }
}

TEST(FindSourceFilesTest, LinksToFoldersAreNotFollowedButLinksToFilesCount) {
  testing::TempDir temp;
  MakeFile(temp / "x.r01");
  MakeFolder(temp / "elsewhere");
  MakeFile(temp / "elsewhere/far.r02");
  MakeFolder(temp / "top");
  ASSERT_EQ(::symlink("..", (temp / "top/up").c_str()), 0);  // a loop back to the top
  // Named like a recorder file but leading to a folder, so it is neither listed nor entered.
  ASSERT_EQ(::symlink("../elsewhere", (temp / "top/away.r03").c_str()), 0);
  // Listed under the link's own path, not its target's.
  ASSERT_EQ(::symlink("../x.r01", (temp / "top/link.r04").c_str()), 0);
  SourceFileList list;
  FindSourceFiles(list, temp / "top", true);
  EXPECT_EQ(list, SourceFileList{temp / "top/link.r04"});
}

}  // namespace
}  // namespace sismova
