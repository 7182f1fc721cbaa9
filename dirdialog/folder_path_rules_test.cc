/*
 * Checks the folder picker's text rules against an in-memory disk, so neither a window nor the
 * real file system takes part. The fake disk answers the attribute, drive and search questions
 * from fixed data, and a variant of it replaces only the search result. Most behaviour is laid out
 * as tables of typed texts with expected results, and the loops print the text of a failing row.
 * The fakes hold no changing state, so the tests depend on no order. Expected messages are written
 * out in full, so a changed wording in the header's constants fails here.
 */
#include "dirdialog/folder_path_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace sismova::dirdialog {
namespace {

// Drive C: holds the folders below and the file C:\Data\notes.txt; drive Q: does not exist.
// Network paths cannot be reached.
class FakeDisk : public FolderQueries {
 public:
  // The lookup is by exact text, letter case and trailing backslash included. C:\Data is therefore
  // listed in both forms: DecideOpen and PlanEnter drop the trailing backslash before they ask,
  // while DecideAfterEdit asks with it still there.
  std::optional<std::uint32_t> Attributes(const std::string& path) const override {
    static const std::map<std::string, std::uint32_t> attributes = {
        {"C:\\", kFolderAttribute},       {"C:\\Data", kFolderAttribute},
        {"C:\\Data\\", kFolderAttribute}, {"C:\\Data\\notes.txt", 0x20},
        {"\\", kFolderAttribute},
    };
    const auto found = attributes.find(path);
    if (found == attributes.end()) return std::nullopt;
    return found->second;
  }
  // Type 3 stands above the limit of 1 that IsDriveValid and DecideAfterEdit test for, and 1 means
  // no such root. The comparison is with a capital C only.
  unsigned DriveType(const std::string& root) const override { return root == "C:\\" ? 3 : 1; }
  std::vector<std::string> FolderNames(const std::string& pattern) const override {
    // The folders of C:\ whose names begin with the pattern's last component, letter case aside.
    const std::string prefix = pattern.substr(3, pattern.size() - 4);
    std::vector<std::string> found;
    if (pattern.rfind("C:\\", 0) != 0 || prefix.find('\\') != std::string::npos) return found;
    for (const std::string name : {"Data", "Documents", "Program Files", "WINDOWS"}) {
      // The length test must come first, because std::equal reads as many characters of the name
      // as the prefix has.
      if (name.size() >= prefix.size() &&
          std::equal(prefix.begin(), prefix.end(), name.begin(), [](char a, char b) {
            // The cast is needed because tolower is undefined for negative values other than EOF,
            // which a signed char can give.
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
          })) {
        found.push_back(name);
      }
    }
    return found;
  }
};

const FakeDisk disk{};

TEST(FolderPathRulesTest, PathForms) {
  struct Case {
    std::string text;
    bool driveForm;
    bool driveRoot;
  };
  // The first character is not checked, so "1:" counts as a drive form. ":\" has its colon at
  // index 0 and is neither form, and a forward slash does not make a root.
  const Case cases[] = {
      {"C:", true, false},   {"C:\\", false, true},  {"1:", true, false}, {"C:/", false, false},
      {"C:a", false, false}, {"C", false, false},    {"", false, false},  {"C:\\a", false, false},
      {":\\", false, false}, {"\\\\", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDriveForm(c.text), c.driveForm) << c.text;
    EXPECT_EQ(IsDriveRoot(c.text), c.driveRoot) << c.text;
  }
}

// Whatever follows the first character is ignored: C:\Data\x and C: both lead to a question about
// C:\.
TEST(FolderPathRulesTest, DriveCheckAsksForTheRootOfThePathsFirstCharacter) {
  EXPECT_TRUE(IsDriveValid("C:\\Data\\x", disk));
  EXPECT_TRUE(IsDriveValid("C:", disk));
  EXPECT_FALSE(IsDriveValid("Q:\\", disk));
}

TEST(FolderPathRulesTest, TrailingBackslash) {
  EXPECT_EQ(WithTrailingBackslash(""), "");
  EXPECT_EQ(WithTrailingBackslash("C:\\Data"), "C:\\Data\\");
  EXPECT_EQ(WithTrailingBackslash("C:\\"), "C:\\");
}

TEST(FolderPathRulesTest, OpenAcceptsRefusesOrAsks) {
  using Kind = OpenDecision::Kind;
  struct Case {
    std::string text;
    Kind kind;
    std::string path;
    std::string message;
  };
  const std::string question = "\nThis folder does not exist.\n\nDo you want to create it?";
  const Case cases[] = {
      {"\\\\", Kind::kRefuse, "\\\\", "\\\\\nThis is not a valid folder."},
      {"", Kind::kAccept, "", ""},
      {"\\", Kind::kAccept, "\\", ""},
      {"C:", Kind::kAccept, "C:", ""},
      {"C:\\", Kind::kAccept, "C:\\", ""},
      {"Q:", Kind::kRefuse, "Q:", "Q:\nThe drive is invalid."},
      {"Q:\\", Kind::kRefuse, "Q:\\", "Q:\\\nThe drive is invalid."},
      {"C:\\Data", Kind::kAccept, "C:\\Data", ""},
      {"C:\\Data\\", Kind::kAccept, "C:\\Data", ""},
      {"C:\\Data\\notes.txt", Kind::kRefuse, "C:\\Data\\notes.txt",
       "C:\\Data\\notes.txt\nThis is a file not a directory."},
      {"C:\\Data\\Missing\\", Kind::kAskToCreate, "C:\\Data\\Missing",
       "C:\\Data\\Missing" + question},
      {"C:Missing", Kind::kAskToCreate, "C:Missing", "C:Missing" + question},
      {"Missing", Kind::kAskToCreate, "Missing", "Missing" + question},
      {"Q:\\Data", Kind::kRefuse, "Q:\\Data", "Q:\\Data\nThe drive is invalid."},
      {"\\\\server", Kind::kRefuse, "\\\\server", "\\\\server\nThis is not a valid folder."},
      {"\\\\server\\share\\", Kind::kRefuse, "\\\\server\\share",
       "\\\\server\\share\nThis is not a valid folder."},
      {"\\\\server\\share\\folder", Kind::kAskToCreate, "\\\\server\\share\\folder",
       "\\\\server\\share\\folder" + question},
      // Three backslashes lose one and are then the two-backslash text again.
      {"\\\\\\", Kind::kRefuse, "\\\\", "\\\\\nThis is not a valid folder."},
      // No folder's name holds a wildcard or these characters, nor a colon after the drive's.
      {"*.txt", Kind::kRefuse, "*.txt", "*.txt\nThis is not a valid folder."},
      {"C:\\Data\\a:b", Kind::kRefuse, "C:\\Data\\a:b",
       "C:\\Data\\a:b\nThis is not a valid folder."},
      {"C:\\Data\\?\\", Kind::kRefuse, "C:\\Data\\?\\",
       "C:\\Data\\?\\\nThis is not a valid folder."},
  };
  // Each refused character in a folder that would otherwise be offered for creation, and in one
  // that would otherwise be accepted.
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Seven characters in three positions give 21 more rows. For the colon the positions matter: it
  // lands after the drive's own colon, at index 0, or behind a server name, and so never at index
  // 1, where it would be allowed.
  for (const std::string bad : {"*", "?", "\"", "<", ">", "|", ":"}) {
    for (const std::string& text :
         {"C:\\Data\\New" + bad, bad + "C:\\Data", "\\\\server\\" + bad}) {
      all.push_back({text, Kind::kRefuse, text, text + "\nThis is not a valid folder."});
    }
  }
  for (const Case& c : all) {
    const OpenDecision decision = DecideOpen(c.text, disk);
    EXPECT_EQ(decision.kind, c.kind) << c.text;
    EXPECT_EQ(decision.path, c.path) << c.text;
    EXPECT_EQ(decision.message, c.message) << c.text;
  }
}

TEST(FolderPathRulesTest, EnterMovesTheListAndAsksOnlyAboutMissingPaths) {
  struct Case {
    std::string text;
    std::string path;
    bool asks;
    bool endWithBackslash;
  };
  const Case cases[] = {
      {"", "", false, false},
      {"\\", "\\", false, false},
      {"\\\\", "\\\\", false, false},
      {"\\\\server", "\\\\server", false, false},
      {"\\\\server\\", "\\\\server", false, false},
      {"C:", "C:", false, false},
      {"C:\\", "C:\\", false, false},
      {"Q:\\", "Q:\\", false, false},
      {"C:\\Data\\", "C:\\Data", false, true},
      {"C:\\Data\\notes.txt", "C:\\Data\\notes.txt", false, true},
      {"C:\\Data\\Missing\\", "C:\\Data\\Missing", true, true},
      {"Q:\\Data", "Q:\\Data", false, true},
      {"\\\\server\\share", "\\\\server\\share", true, true},
  };
  for (const Case& c : cases) {
    const EnterPlan plan = PlanEnter(c.text, disk);
    EXPECT_FALSE(plan.refusal) << c.text;
    EXPECT_EQ(plan.path, c.path) << c.text;
    EXPECT_EQ(plan.endWithBackslash, c.endWithBackslash) << c.text;
    if (c.asks) {
      // Comparing an optional with a string also fails when the optional is empty, so no separate
      // check for a value is needed.
      EXPECT_EQ(plan.question,
                c.path + "\nThis folder does not exist.\n\nDo you want to create it?")
          << c.text;
    } else {
      EXPECT_FALSE(plan.question) << c.text;
    }
  }
}

// A path no folder can have is refused on Enter too, rather than moved to (a wildcard would become
// the list's filter) or offered for creation.
TEST(FolderPathRulesTest, EnterRefusesAPathWithCharactersNoFolderHas) {
  const std::pair<std::string, std::string> cases[] = {
      {"*.txt", "*.txt"},
      {"C:\\Data\\a:b\\", "C:\\Data\\a:b"},
      {"C:\\Da?a", "C:\\Da?a"},
      {"\\\\server\\sh|re", "\\\\server\\sh|re"},
      {"C:\\<Data>", "C:\\<Data>"},
      {"C:\\\"Data\"", "C:\\\"Data\""},
      {":", ":"},
  };
  for (const auto& [text, path] : cases) {
    const EnterPlan plan = PlanEnter(text, disk);
    EXPECT_EQ(plan.refusal, path + "\nThis is not a valid folder.") << text;
    EXPECT_FALSE(plan.question) << text;
  }
}

TEST(FolderPathRulesTest, WildcardsQuotesBracketsBarsAndALaterColonAreInvalid) {
  // A colon is allowed at index 1 only: ":" has it at 0, "CC:" at 2, and "C::" has a second one at
  // 2.
  const std::pair<std::string, bool> cases[] = {
      {"C:", false},
      {"C:\\Data", false},
      {"C:Data", false},
      {"\\\\server\\share", false},
      {"", false},
      {":", true},
      {"CC:", true},
      {"C::", true},
      {"C:\\a:", true},
      {"a*", true},
      {"C:\\Data\\x?", true},
      {"\"", true},
      {"<", true},
      {">", true},
      {"|", true},
  };
  for (const auto& [path, invalid] : cases)
    EXPECT_EQ(HasInvalidPathCharacter(path), invalid) << path;
}

TEST(FolderPathRulesTest, AfterAnEditTheTextMovesTheListOrIsCompleted) {
  struct Case {
    std::string text;
    bool mayComplete;
    AfterEdit action;
  };
  const Case cases[] = {
      {"\\\\", true, AfterEdit::kNothing},
      {"\\", false, AfterEdit::kGoToFolder},
      {"C:\\", false, AfterEdit::kGoToFolder},
      {"Q:\\", true, AfterEdit::kNothing},
      {"C:\\Data\\", false, AfterEdit::kGoToFolder},
      {"C:\\Data\\Missing\\", true, AfterEdit::kNothing},
      {"C:\\Data\\notes.txt\\", true, AfterEdit::kNothing},
      {"C:\\Da", true, AfterEdit::kCompleteName},
      {"C:\\Da", false, AfterEdit::kNothing},
      {"", true, AfterEdit::kCompleteName},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideAfterEdit(c.text, c.mayComplete, disk), c.action)
        << c.text << " mayComplete " << c.mayComplete;
  }
}

TEST(FolderPathRulesTest, CompletionAddsTheRestOfTheOnlyMatchInTheTypedCase) {
  struct Case {
    std::string text;
    std::string completed;  // empty: no completion
    std::size_t added;
  };
  // The typed part is kept as it is and only the rest comes from the match. For C:\PROG, the typed
  // G differs from the g in Program Files, so the name is capitalised and its last 13 - 4 = 9
  // characters are added. For C:\prog the g agrees, so the rest keeps its case. A fully typed name
  // still gives a completion, with 0 characters added.
  const Case cases[] = {
      {"C:\\Prog", "C:\\Program Files", 9},
      {"C:\\PROG", "C:\\PROGRAM FILES", 9},
      {"C:\\prog", "C:\\program Files", 9},
      {"C:\\w", "C:\\windows", 6},
      {"C:\\W", "C:\\Windows", 6},
      {"C:\\WI", "C:\\WINDOWS", 5},
      {"C:\\Wi", "C:\\Windows", 5},
      {"C:\\Dat", "C:\\Data", 1},
      {"C:\\Data", "C:\\Data", 0},
      {"C:\\D", "", 0},  // Data and Documents
      {"C:\\x", "", 0},
      {"Q:\\Prog", "", 0},
  };
  for (const Case& c : cases) {
    const std::optional<Completion> completion = CompleteFolderName(c.text, disk);
    if (c.completed.empty()) {
      EXPECT_FALSE(completion) << c.text;
      continue;
    }
    // ASSERT leaves the test here, since the next lines would dereference an empty optional.
    ASSERT_TRUE(completion) << c.text;
    EXPECT_EQ(completion->text, c.completed) << c.text;
    EXPECT_EQ(completion->added, c.added) << c.text;
  }
}

// A fake whose search answers with fixed names, whatever the pattern: for the rules that look at
// the name alone.
class FixedMatches : public FakeDisk {
 public:
  explicit FixedMatches(std::vector<std::string> names) : names_(std::move(names)) {}
  std::vector<std::string> FolderNames(const std::string&) const override { return names_; }

 private:
  std::vector<std::string> names_;
};

TEST(FolderPathRulesTest, CompletionTakesThePartialNameAfterTheLastSeparator) {
  struct Case {
    std::string text;
    std::string match;
    std::string completed;  // empty: no completion
  };
  // In a\b/Pr the partial name is b/Pr, which Projects does not begin with. For "C:" the partial
  // name is empty, so the letter-case rule is skipped and the whole name is added.
  const Case cases[] = {
      {"C:/Data/Pr", "Projects", "C:/Data/Projects"},
      {"a\\b/Pr", "Projects", ""},  // the name runs from the last backslash, a later slash and all
      {"C:Pr", "Projects", "C:Projects"},
      {"Pr", "Projects", "Projects"},
      {"C:", "Projects", "C:Projects"},   // nothing typed after the colon matches any name
      {"C:\\Pr", "Archive", ""},          // a match that does not begin with the typed name
      {"C:\\Projects2", "Projects", ""},  // typed beyond the match's end
      {"C:\\s", "SRC 2", "C:\\src 2"},    // a space keeps a capital name from becoming Src 2
      {"C:\\1", "1ABC", "C:\\1abc"},      // a capital name with an initial digit
  };
  for (const Case& c : cases) {
    const std::optional<Completion> completion =
        CompleteFolderName(c.text, FixedMatches({c.match}));
    if (c.completed.empty()) {
      EXPECT_FALSE(completion) << c.text;
    } else {
      ASSERT_TRUE(completion) << c.text;
      EXPECT_EQ(completion->text, c.completed) << c.text;
      // The typed text stays in front, so the difference in length is the number of added
      // characters: C:Pr to C:Projects is 10 - 4 = 6.
      EXPECT_EQ(completion->added, c.completed.size() - c.text.size()) << c.text;
    }
  }
}

TEST(FolderPathRulesTest, JumpIsMadeWhenTheEditShowsTheTypedFolder) {
  struct Case {
    std::string saved;
    std::string now;
    bool made;
  };
  const Case cases[] = {
      {"", "C:\\Data\\", true},
      {".", "C:\\", true},
      {"..\\x", "C:\\", true},
      {"C:\\Data", "C:\\Data\\", true},
      {"c:\\data", "C:\\Data\\", true},
      {"C:\\Data\\", "C:\\Data\\", true},
      {"C:\\Missing", "C:\\", false},
      {"C:\\Data\\sub", "C:\\Data\\", false},
      {"C:\\Data", "C:\\Data\\\\", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JumpWasMade(c.saved, c.now), c.made) << c.saved << " -> " << c.now;
  }
}

TEST(FolderPathRulesTest, ALastDotComponentGetsABackslashForTheCommonDialog) {
  // Only a lone "." or an ending of backslash and dot is changed. C:\a\.. ends in two dots and
  // "a." in a letter and a dot, so both stay as they are.
  const std::pair<std::string, std::string> cases[] = {
      {".", ".\\"},
      {"C:\\a\\.", "C:\\a\\.\\"},
      {"C:\\a\\.\\", "C:\\a\\.\\"},
      {"C:\\a\\.b", "C:\\a\\.b"},
      {"C:\\a\\..", "C:\\a\\.."},
      {"C:\\a", "C:\\a"},
      {"", ""},
      {"a.", "a."},
  };
  for (const auto& [path, given] : cases) EXPECT_EQ(PathForCommonDialog(path), given) << path;
}

}  // namespace
}  // namespace sismova::dirdialog
