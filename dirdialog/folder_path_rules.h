// The folder picker's decisions about the texts typed into its path edit, apart from any window:
// the path forms, what the Open button, Enter and a typed character lead to, and the completion
// of folder names with its letter-case rules. The file system is asked through FolderQueries,
// which the Win32 picker answers with GetFileAttributesA, GetDriveTypeA and a folder search, and
// the tests with a table. Paths are 8-bit texts with backslashes, as the user typed them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sismova::dirdialog {

// The attribute bit of a folder (FILE_ATTRIBUTE_DIRECTORY).
inline constexpr std::uint32_t kFolderAttribute = 0x10;

// The texts of the picker's boxes; each is shown after the path it concerns, so the path stands
// on the first line.
inline constexpr char kNotValidFolderMessage[] = "\nThis is not a valid folder.";
inline constexpr char kInvalidDriveMessage[] = "\nThe drive is invalid.";
inline constexpr char kFileNotFolderMessage[] = "\nThis is a file not a directory.";
inline constexpr char kCreateQuestion[] =
    "\nThis folder does not exist.\n\nDo you want to create it?";

class FolderQueries {
 public:
  virtual ~FolderQueries() = default;
  // The attribute bits of `path`, used exactly as given, or nothing when they cannot be read.
  virtual std::optional<std::uint32_t> Attributes(const std::string& path) const = 0;
  // The drive type of a root text such as "C:\": 0 unknown, 1 no such root, above 1 a drive.
  virtual unsigned DriveType(const std::string& root) const = 0;
  // The names (without their folder) of the folders that the search `pattern` (a path followed
  // by "*") finds, in the order the search gives them; files are left out.
  virtual std::vector<std::string> FolderNames(const std::string& pattern) const = 0;
};

// "C:": two characters, the second a colon.
bool IsDriveForm(const std::string& path);
// "C:\": three characters, a colon and a backslash after the first.
bool IsDriveRoot(const std::string& path);
// The drive check: false when the root made of `path`'s first character, ":" and "\" is of an
// unknown type or has no root directory. `path` must not be empty.
bool IsDriveValid(const std::string& path, const FolderQueries& queries);
// True when `path` holds a character no Windows path can hold: * ? " < > |, or a ":" anywhere but
// right after a drive letter. Such a text names no folder, and the common dialog would take a
// wildcard as a filter.
bool HasInvalidPathCharacter(const std::string& path);
// True when the attributes of `path` can be read and carry the folder bit.
bool NamesExistingFolder(const std::string& path, const FolderQueries& queries);
// `path` ending with "\"; an empty path stays empty.
std::string WithTrailingBackslash(std::string path);

// What the Open button does with the edit's text.
struct OpenDecision {
  enum class Kind {
    kAccept,       // close the picker with `path`
    kRefuse,       // show `message` with OK and the warning icon; the picker stays open
    kAskToCreate,  // ask `message` with Yes and No; Yes accepts `path`, No keeps the picker open
  };
  Kind kind = Kind::kAccept;
  // The text accepted or asked about: the typed text, without a trailing backslash unless it is
  // a single backslash or a drive root.
  std::string path;
  std::string message;  // the box's whole text, the path first; empty for kAccept
};
OpenDecision DecideOpen(std::string text, const FolderQueries& queries);

// What Enter in the path edit does: it moves the list and never closes the picker.
struct EnterPlan {
  std::string path;  // handed to GoToFolder
  // Ask `question` first; an answer other than Yes ends the handling with nothing done.
  std::optional<std::string> question;
  // After GoToFolder, end the edit's text with a backslash and put the caret at its end.
  bool endWithBackslash = false;
  // When set, show it with OK and the warning icon instead, and do nothing else.
  std::optional<std::string> refusal;
};
EnterPlan PlanEnter(std::string text, const FolderQueries& queries);

// What follows a change that the edit made to its text (a typed character, Backspace, Delete).
enum class AfterEdit { kNothing, kGoToFolder, kCompleteName };
// `mayComplete`: the caret is at the end of the text and the change was neither Backspace nor
// Delete.
AfterEdit DecideAfterEdit(const std::string& text, bool mayComplete, const FolderQueries& queries);

// The completion of the folder name being typed at the end of `text`: made only when exactly one
// folder matches. `text` is the completed text; its last `added` characters are the ones added.
struct Completion {
  std::string text;
  std::size_t added = 0;
};
std::optional<Completion> CompleteFolderName(const std::string& text, const FolderQueries& queries);

// Whether moving the list from `saved` (the edit's text before) succeeded, judged by `now` (its
// text after the common dialog had the path): the folder change rewrites the edit, so the same
// text or the same with a trailing backslash (letter case aside) means the list went there.
// Texts that the rewrite changes by nature (empty, relative to the current folder) count as made.
bool JumpWasMade(const std::string& saved, const std::string& now);

// The text to give the common dialog for `path`. Wine's dialog takes a last component "." as a
// name in the current folder ("C:\a\." goes to the current folder's subfolder a); written as
// "C:\a\.\" it goes to C:\a, as Windows does with either form.
std::string PathForCommonDialog(const std::string& path);

}  // namespace sismova::dirdialog
