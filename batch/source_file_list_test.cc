#include "batch/source_file_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/compact_text_map.h"

namespace sismova {
namespace {

using namespace std::string_literals;

// "k12": a prefix and a number, made by appending.
std::string Numbered(const char* prefix, std::uint32_t number) {
  std::string text = prefix;
  text += std::to_string(number);
  return text;
}

// Paths whose bytes the list must give back exactly, in an order that leaves a folder and comes
// back to it.
const std::vector<std::string> kPaths = {
    "/card/d1/F000001.R01",
    "/card/d1/F000002.R01",
    "/card/d2/F000001.R01",  // the same name in another folder
    "/card/d1/F000003.R01",  // back to a folder left before
    "x.r01",                 // no folder at all
    "/top.r01",              // the root
    "dir//x.r01",            // a doubled separator, as a folder given with a trailing one makes
    "C:\\Data\\Card\\A.R01",
    "C:\\Data/mixed\\B.R02",
    "/s\xc3\xa9isme/\xe5\x9c\xb0\xe9\x9c\x87.r03",  // UTF-8 folder and name
    "/raw/\xff\xfe\x80.R04",                        // bytes of no encoding
    "/nul/a\0b.r05"s,                               // a NUL byte inside the name
    "/card/d1/",                                    // a folder part and an empty name
    "",
    std::string("/").append(3000, 'f').append("/").append(2000, 'n').append(".r06"),
    "/card/d1/F000001.R01",  // a path met again
};

TEST(SourceFileListTest, GivesBackEveryPathExactly) {
  SourceFileList list;
  for (const std::string& path : kPaths) list.push_back(path);
  ASSERT_EQ(list.size(), kPaths.size());
  for (std::size_t i = 0; i < kPaths.size(); ++i) {
    EXPECT_EQ(list[i], kPaths[i]) << i;
    EXPECT_EQ(list[i].size(), kPaths[i].size()) << i;
  }
  EXPECT_EQ(list.back(), kPaths.back());
  std::vector<std::string> iterated;
  for (const std::string& path : list) iterated.push_back(path);
  EXPECT_EQ(iterated, kPaths);
  EXPECT_EQ(list, SourceFileList(kPaths));
  // A copy is the same list; a list of one path more, or one byte other, is not.
  const SourceFileList copy = list;
  EXPECT_EQ(copy, list);
  SourceFileList longer = list;
  longer.push_back("/card/d1/F000004.R01");
  EXPECT_NE(longer, list);
  std::vector<std::string> changed = kPaths;
  changed[10][6] = '\xfd';
  EXPECT_NE(SourceFileList(changed), list);
}

TEST(SourceFileListTest, FindsTheFirstPlaceOfAPath) {
  const SourceFileList list(kPaths);
  for (std::size_t i = 0; i + 1 < kPaths.size(); ++i) {
    EXPECT_EQ(list.Find(kPaths[i]), i) << i;
  }
  // The path met again keeps its first place.
  EXPECT_EQ(list.Find(kPaths.back()), 0u);
  struct Absent {
    std::string path;
    const char* why;
  };
  const Absent absent[] = {
      {"/card/d1/F000001.R0", "a path cut short"},
      {"/card/d1/F000001.R011", "a path one byte longer"},
      {"/card/d3/F000001.R01", "a name in a folder that lacks it"},
      {"/card/d1F000001.R01", "the folder's separator left out"},
      {"/nul/a", "cut at the NUL byte"},
      {"C:/Data/Card/A.R01", "the other separator"},
  };
  for (const Absent& a : absent) EXPECT_EQ(list.Find(a.path), std::nullopt) << a.why;
  EXPECT_EQ(SourceFileList().Find(""), std::nullopt);
}

TEST(SourceFileListTest, FindsPathsAppendedAfterAnEarlierSearch) {
  SourceFileList list = {"/a/1.r01", "/a/2.r01"};
  EXPECT_EQ(list.Find("/a/2.r01"), 1u);
  EXPECT_EQ(list.Find("/a/3.r01"), std::nullopt);
  // Enough more that the index must grow several times.
  for (int i = 3; i < 5000; ++i)
    list.push_back("/b" + std::to_string(i % 7) + "/" + std::to_string(i) + ".r01");
  EXPECT_EQ(list.Find("/a/2.r01"), 1u);
  EXPECT_EQ(list.Find("/b3/3.r01"), 2u);
  EXPECT_EQ(list.Find("/b1/4999.r01"), 4998u);
  EXPECT_EQ(list.Find("/b6/4999.r01"), std::nullopt);
}

TEST(SourceFileListTest, ReorderPutsEveryPathAtItsNewPlace) {
  SourceFileList list = {"/a/0.r01", "/b/1.r01", "/a/2.r01", "3.r01"};
  EXPECT_EQ(list.Find("/a/0.r01"), 0u);  // an index built before the order changes
  list.Reorder({3, 0, 2, 1});
  EXPECT_EQ(list, (SourceFileList{"3.r01", "/a/0.r01", "/a/2.r01", "/b/1.r01"}));
  EXPECT_EQ(list.Find("/a/0.r01"), 1u);
  EXPECT_EQ(list.Find("/b/1.r01"), 3u);
  EXPECT_EQ(list.Find("3.r01"), 0u);
  // Appending goes on after the last place.
  list.push_back("/b/4.r01");
  EXPECT_EQ(list[4], "/b/4.r01");
  EXPECT_EQ(list.Find("/b/4.r01"), 4u);
}

TEST(CompactTextMapTest, KeepsAValuePerTextAndReplacesIt) {
  CompactTextMap<std::uint32_t> map;
  EXPECT_EQ(map.Find("241/ABC_XY_050829_000000"), nullptr);
  map.Set("241/ABC_XY_050829_000000", 7);
  map.Set("241/abc_xy_050829_000000", 8);  // another text, though equal but for case
  map.Set("", 9);
  map.Set("a\0b"s, 10);
  ASSERT_NE(map.Find("241/ABC_XY_050829_000000"), nullptr);
  EXPECT_EQ(*map.Find("241/ABC_XY_050829_000000"), 7u);
  EXPECT_EQ(*map.Find("241/abc_xy_050829_000000"), 8u);
  EXPECT_EQ(*map.Find(""), 9u);
  EXPECT_EQ(*map.Find("a\0b"s), 10u);
  EXPECT_EQ(map.Find("a"), nullptr);
  map.Set("241/ABC_XY_050829_000000", 11);
  EXPECT_EQ(*map.Find("241/ABC_XY_050829_000000"), 11u);
  EXPECT_EQ(map.size(), 4u);

  // Many texts, through several growths, each with its own value.
  for (std::uint32_t i = 0; i < 20000; ++i) map.Set(Numbered("k", i), i);
  for (std::uint32_t i = 0; i < 20000; ++i) {
    const std::uint32_t* value = map.Find(Numbered("k", i));
    ASSERT_NE(value, nullptr) << i;
    EXPECT_EQ(*value, i);
  }
  EXPECT_EQ(*map.Find("241/abc_xy_050829_000000"), 8u);
  map.Clear();
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.Find("k1"), nullptr);
}

}  // namespace
}  // namespace sismova
