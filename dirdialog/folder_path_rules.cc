#include "dirdialog/folder_path_rules.h"

#include <algorithm>

namespace sismova::dirdialog {
namespace {

// Letter case is decided for ASCII letters only: the completion works on 8-bit texts in no
// particular code page, so other bytes are copied as they are.
bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}
char ToUpper(char c) {
  return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}
char ToLower(char c) {
  return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsWhiteSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ToLower(x) == ToLower(y);
         });
}

bool EndsWithBackslash(const std::string& text) {
  return !text.empty() && text.back() == '\\';
}

bool HasDriveColon(const std::string& text) {
  return text.size() >= 2 && text[1] == ':';
}

bool BeginsWithTwoBackslashes(const std::string& text) {
  return text.size() >= 2 && text[0] == '\\' && text[1] == '\\';
}

// The name being typed: what follows the last "\", else the last "/", else the last ":".
std::string PartialName(const std::string& text) {
  for (char separator : {'\\', '/', ':'}) {
    const std::size_t at = text.rfind(separator);
    if (at != std::string::npos) return text.substr(at + 1);
  }
  return text;
}

// A name in capitals only, with no white space, is shown with an initial capital (WINDOWS as
// Windows); a name with a lower-case letter or a space keeps the case it has on disk.
std::string DisplayCase(std::string name) {
  const bool keep =
      std::any_of(name.begin(), name.end(), [](char c) { return IsWhiteSpace(c) || IsLower(c); });
  if (!keep) {
    for (std::size_t i = 1; i < name.size(); ++i) name[i] = ToLower(name[i]);
  }
  return name;
}

OpenDecision Refusal(const std::string& path, const char* message) {
  return {OpenDecision::Kind::kRefuse, path, path + message};
}

}  // namespace

bool IsDriveForm(const std::string& path) {
  return path.size() == 2 && path[1] == ':';
}

bool IsDriveRoot(const std::string& path) {
  return path.size() == 3 && path[1] == ':' && path[2] == '\\';
}

bool IsDriveValid(const std::string& path, const FolderQueries& queries) {
  std::string root = "?:\\";
  root[0] = path[0];
  return queries.DriveType(root) > 1;
}

bool HasInvalidPathCharacter(const std::string& path) {
  if (path.find_first_of("*?\"<>|") != std::string::npos) return true;
  for (std::size_t at = path.find(':'); at != std::string::npos; at = path.find(':', at + 1)) {
    if (at != 1) return true;
  }
  return false;
}

bool NamesExistingFolder(const std::string& path, const FolderQueries& queries) {
  const std::optional<std::uint32_t> attributes = queries.Attributes(path);
  return attributes && (*attributes & kFolderAttribute) != 0;
}

std::string WithTrailingBackslash(std::string path) {
  if (!path.empty() && !EndsWithBackslash(path)) path += '\\';
  return path;
}

OpenDecision DecideOpen(std::string text, const FolderQueries& queries) {
  if (text == "\\\\" || HasInvalidPathCharacter(text)) return Refusal(text, kNotValidFolderMessage);
  if (text.empty() || text == "\\") return {OpenDecision::Kind::kAccept, text, ""};
  if (IsDriveForm(text) || IsDriveRoot(text)) {
    if (!IsDriveValid(text, queries)) return Refusal(text, kInvalidDriveMessage);
    return {OpenDecision::Kind::kAccept, text, ""};
  }
  if (EndsWithBackslash(text)) text.pop_back();
  const std::optional<std::uint32_t> attributes = queries.Attributes(text);
  if (!attributes) {
    if (HasDriveColon(text) && !IsDriveValid(text, queries)) {
      return Refusal(text, kInvalidDriveMessage);
    }
    if (BeginsWithTwoBackslashes(text)) {
      // A network path names a server, a share and at least one folder below the share.
      const std::size_t afterServer = text.find('\\', 2);
      if (afterServer == std::string::npos ||
          text.find('\\', afterServer + 1) == std::string::npos) {
        return Refusal(text, kNotValidFolderMessage);
      }
    }
    return {OpenDecision::Kind::kAskToCreate, text, text + kCreateQuestion};
  }
  if ((*attributes & kFolderAttribute) == 0) return Refusal(text, kFileNotFolderMessage);
  return {OpenDecision::Kind::kAccept, text, ""};
}

EnterPlan PlanEnter(std::string text, const FolderQueries& queries) {
  if (text != "\\" && text != "\\\\" && !IsDriveRoot(text) && EndsWithBackslash(text)) {
    text.pop_back();
  }
  // Neither moved to nor offered for creation.
  if (HasInvalidPathCharacter(text)) {
    return {text, std::nullopt, false, text + kNotValidFolderMessage};
  }
  const bool serverOnly = BeginsWithTwoBackslashes(text) && text.find('\\', 2) == std::string::npos;
  if (text.empty() || text == "\\" || serverOnly || IsDriveForm(text) || IsDriveRoot(text)) {
    return {text, std::nullopt, false, std::nullopt};
  }
  EnterPlan plan{text, std::nullopt, true, std::nullopt};
  // An existing file is taken like a folder here: the common dialog decides what to do with it.
  // A path on a drive that does not exist is handed on without a question.
  if (!queries.Attributes(text) && !(HasDriveColon(text) && !IsDriveValid(text, queries))) {
    plan.question = text + kCreateQuestion;
  }
  return plan;
}

AfterEdit DecideAfterEdit(const std::string& text, bool mayComplete, const FolderQueries& queries) {
  if (text == "\\\\") return AfterEdit::kNothing;
  if (text == "\\") return AfterEdit::kGoToFolder;
  if (IsDriveRoot(text)) {
    return queries.DriveType(text) > 1 ? AfterEdit::kGoToFolder : AfterEdit::kNothing;
  }
  if (EndsWithBackslash(text)) {
    return NamesExistingFolder(text, queries) ? AfterEdit::kGoToFolder : AfterEdit::kNothing;
  }
  return mayComplete ? AfterEdit::kCompleteName : AfterEdit::kNothing;
}

std::optional<Completion> CompleteFolderName(const std::string& text,
                                             const FolderQueries& queries) {
  const std::vector<std::string> folders = queries.FolderNames(text + "*");
  if (folders.size() != 1) return std::nullopt;
  std::string match = DisplayCase(folders.front());

  const std::string partial = PartialName(text);
  const std::size_t k = partial.size();
  if (match.size() < k || !EqualIgnoringCase(match.substr(0, k), partial)) return std::nullopt;
  // Typing a letter in the other case than the name has it asks for the whole name in that case:
  // PROG completes Program Files as PROGRAM FILES, w completes WINDOWS as windows.
  if (k > 0 && text.back() != match[k - 1]) {
    std::transform(match.begin(), match.end(), match.begin(),
                   IsUpper(text.back()) ? ToUpper : ToLower);
  }
  return Completion{text + match.substr(k), match.size() - k};
}

bool JumpWasMade(const std::string& saved, const std::string& now) {
  return saved.empty() || saved.front() == '.' || EqualIgnoringCase(now, saved) ||
         EqualIgnoringCase(now, saved + "\\");
}

std::string PathForCommonDialog(const std::string& path) {
  const bool endsInDot =
      path == "." || (path.size() >= 2 && path.compare(path.size() - 2, 2, "\\.") == 0);
  return endsInDot ? path + "\\" : path;
}

}  // namespace sismova::dirdialog
