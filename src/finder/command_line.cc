#include "finder/command_line.h"

#include <cstring>
#include <string>
#include <string_view>

#include "common/bounded_text.h"
#include "common/sjis.h"
#include "finder/filter_values.h"
#include "finder/path_text.h"

namespace venko {
namespace {

constexpr std::size_t kFileTypeChars = 79;
constexpr int kDriveCount = 16;
constexpr std::int16_t kMaxRepeat = 32767;

char DriveLetter(int drive) { return static_cast<char>('A' + drive); }

// The drive named by a letter a..p in either case, or -1.
int DriveIndex(char letter) {
  const char c = sjis::LowerAscii(letter);
  return (c >= 'a' && c < 'a' + kDriveCount) ? c - 'a' : -1;
}

// The length of the longest start of text that fits in `room` bytes without splitting a
// double-byte character.
std::size_t FittingLength(std::string_view text, std::size_t room) {
  std::size_t n = 0;
  while (n < text.size()) {
    const std::size_t len = sjis::CharLength(text, n);
    if (n + len > room) break;
    n += len;
  }
  return n;
}

// Fixed-capacity texts are cut at the capacity, never overrun, and never in the middle of
// a double-byte character.
template <std::size_t N>
void AppendCut(BoundedText<N>& out, std::string_view text) {
  if (text.empty()) return;  // an empty view may carry no data pointer at all
  out.Append(text.substr(0, FittingLength(text, out.kMaxLength - out.size())));
}
template <std::size_t N>
void AssignCut(BoundedText<N>& out, std::string_view text) {
  out.Clear();
  AppendCut(out, text);
}

// Positions of single-byte characters, never a trail byte (5Ch is the trail byte of 表).
std::size_t FindFirstChar(std::string_view text, char c, std::size_t from = 0) {
  for (std::size_t i = from; i < text.size(); i += sjis::CharLength(text, i)) {
    if (text[i] == c) return i;
  }
  return std::string_view::npos;
}
std::size_t FindLastOf(std::string_view text, std::string_view chars) {
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); i += sjis::CharLength(text, i)) {
    if (chars.find(text[i]) != std::string_view::npos) last = i;
  }
  return last;
}
// The first occurrence of needle that starts on a character boundary.
std::size_t FindText(std::string_view text, std::string_view needle) {
  for (std::size_t i = 0; i + needle.size() <= text.size(); i += sjis::CharLength(text, i)) {
    if (text.substr(i, needle.size()) == needle) return i;
  }
  return std::string_view::npos;
}

class Parser {
 public:
  Parser(ParseEnvironment& env, const CustomBlock& block, SearchSettings& settings, ParseResult& result)
      : env_(env), block_(block), s_(settings), r_(result) {}

  void Word(std::string_view word) {
    if (word.empty()) return;
    if (word[0] == '-' || word[0] == '/') {
      Option(word);
    } else if (word.size() >= 2 && word[1] == ':') {
      DriveWord(word);
    } else {
      FileType(word);
    }
  }

 private:
  void Option(std::string_view word) {
    const char letter = sjis::UpperAscii(word.size() > 1 ? word[1] : '\0');
    const std::string_view rest = word.size() > 2 ? word.substr(2) : std::string_view();
    switch (letter) {
      case '?':
      case 'H':
        r_.errorCode = 1;
        break;
      case 'M':
        r_.allDrives = true;
        r_.selectedCount = kDriveCount;
        s_.driveMask = static_cast<std::uint16_t>(~s_.driveMask);
        break;
      case 'R':
        s_.searchFlags |= kFloppyRepeat;
        r_.repeatDrives = true;
        if (!rest.empty() && sjis::UpperAscii(rest[0]) == 'N') s_.runFlags |= kNoFormatCheck;
        break;
      case 'N':
        s_.runFlags |= kNoFormatCheck;
        break;
      case 'G':
        s_.runFlags |= kNoGraphics;
        break;
      case 'Q':
        s_.runFlags |= kQuickSearch;
        break;
      case 'C':
        s_.searchFlags |= kCountOnly;
        break;
      case 'O':
        s_.searchFlags |= kNamesOnly;
        break;
      // A filter text that its reader rejects leaves that filter as it was.
      case 'D':
        if (ApplyDateOption(rest, env_.Today(), s_)) s_.searchFlags |= kDateFilter;
        break;
      case 'S':
        if (ApplySizeOption(rest, s_)) s_.searchFlags |= kSizeFilter;
        break;
      case 'T':
        if (ApplyTimeOption(rest, s_)) s_.searchFlags |= kTimeFilter;
        break;
      case 'L':
        s_.searchFlags |= kArchiveSearch;
        if (!rest.empty() && s_.memberPatternCount < kMaxMemberPatterns) {
          AssignCut(s_.memberPatterns[s_.memberPatternCount++], sjis::Upper(rest));
        }
        break;
      case 'P':
        EnvSearch(rest);
        break;
      case 'F':
        s_.searchFlags |= kListFileOn;
        ListPath(word);
        break;
      case 'K':
        Target(sjis::Upper(word));
        break;
      case 'B':
        s_.searchFlags |= kFileManagement;
        s_.actionFlags |= kContinuousPack;
        SetTargetToCurrentDirectory();
        if (!rest.empty()) AssignCut(s_.packArchive, sjis::Upper(rest));
        break;
      case 'X':
        s_.searchFlags |= kFileManagement;
        SetTargetToCurrentDirectory();
        Exec(rest);
        break;
      default:  // unknown letters are ignored without a message
        break;
    }
  }

  // The value keeps whole directories only: when the variable is longer than the value can
  // hold, it ends at the last separator that fits, so that no cut directory name is ever
  // searched.
  void EnvSearch(std::string_view rest) {
    s_.runFlags |= kEnvSearch;
    AssignCut(r_.envName, rest.empty() ? std::string("PATH") : sjis::Upper(rest));  // at most 79 characters
    const char* value = env_.GetEnv(r_.envName.view());
    std::string_view v = value ? std::string_view(value) : std::string_view();
    r_.envFirst = v.empty() ? '\0' : v[0];
    if (v.size() > r_.envValue.kMaxLength) {
      const char separator = PathSeparatorOf(v);  // a Linux PATH, or the DOS form
      const std::size_t cut = v.substr(0, r_.envValue.kMaxLength + 1).rfind(separator);
      v = cut == std::string_view::npos ? std::string_view() : v.substr(0, cut);
    }
    AssignCut(r_.envValue, v);
  }

  // «-F» gives «C:Venko.dat» on drive C, «-Fb:\LOG» gives «B:\LOG\Venko.dat».
  void ListPath(std::string_view word) {
    std::string path = "A:";
    path[0] = word.size() > 2 ? word[2] : DriveLetter(env_.CurrentDrive());
    if (word.size() > 4) {
      path += word.substr(4);
      if (!EndsWithBackslash(path)) path += '\\';
    }
    path = sjis::Upper(path);
    path += BlockText(block_.flist);
    AssignCut(s_.listPath, path);
  }

  std::string CurrentDirectoryPath(int drive) {
    return std::string{DriveLetter(drive), ':', '\\'} + env_.CurrentDirectory(drive);
  }

  void SetTargetToCurrentDirectory() {
    if (s_.targetPath.empty()) AssignCut(s_.targetPath, CurrentDirectoryPath(env_.CurrentDrive()));
  }

  // The word is upper-cased. A drive letter outside A..P makes the whole word ignored: no
  // destination is better than one on another drive than the user named.
  void Target(const std::string& word) {
    const int current = env_.CurrentDrive();
    const std::string_view rest = std::string_view(word).substr(2);
    std::string target;
    if (rest.empty()) {
      target = CurrentDirectoryPath(current);
    } else {
      int drive = current;
      std::string_view p = rest;
      if (rest.size() >= 2 && rest[1] == ':') {
        drive = DriveIndex(rest[0]);
        p = rest.substr(2);
      }
      const std::string root{DriveLetter(drive < 0 ? current : drive), ':', '\\'};
      if (drive < 0) {
        // A drive beyond P names no destination: file management is still asked for, and the
        // destination stays the root of the current drive.
        target = root;
      } else if (p.empty()) {
        target = CurrentDirectoryPath(drive);
      } else if (p[0] == '\\') {
        target = root + std::string(p.substr(1));
      } else if (env_.PathExists(("\\" + std::string(p)).c_str())) {
        target = root + std::string(p);
      } else {
        // p names an enclosing directory when it occurs in the current directory's path,
        // else a directory below it.
        target = CurrentDirectoryPath(drive);
        const std::size_t at = FindText(target, p);
        if (at != std::string::npos) {
          target.resize(at + p.size());
        } else {
          if (!EndsWithBackslash(target)) target += '\\';
          target += p;
        }
      }
    }
    s_.searchFlags |= kFileManagement | kTargetGiven;
    AssignCut(s_.targetPath, target);
  }

  void Exec(std::string_view rest) {
    if (sjis::StartsWithIgnoringCase(rest, "DEL")) {
      s_.actionFlags |= kContinuousDelete;
      if (!s_.HasRun(kOptionsOnly)) s_.actionFlags |= kConfirmFirstDelete;
    } else if (sjis::StartsWithIgnoringCase(rest, "COPY")) {
      s_.actionFlags |= kContinuousCopy | kAskCopyTarget;
      for (char c : rest.substr(4)) {
        c = sjis::LowerAscii(c);
        if (c == 'a' || c == 'o' || c == 'r' || c == 'u') {
          s_.copyAnswer = static_cast<std::uint16_t>(c);
          s_.actionFlags |= kCopyAnswerSet;
        } else if (c == 'k') {
          s_.actionFlags &= ~kAskCopyTarget;
        }
      }
    } else if (!rest.empty() && sjis::UpperAscii(rest[0]) == 'B') {
      s_.actionFlags |= kContinuousPack;
      if (rest.size() > 1) AssignCut(s_.packArchive, sjis::Upper(rest.substr(1)));
    } else if (!rest.empty() && rest[0] == block_.cmdchar[0]) {
      ExternalCommand(rest.substr(1));
    } else {
      RepeatedRun(rest);
    }
  }

  // The command up to the closing bracket or the end; 01h marks a blank of the command.
  // The bracket is looked for character by character, so a trail byte 5Dh does not end it.
  void ExternalCommand(std::string_view text) {
    s_.actionFlags |= kExternalExec;
    const char close = block_.cmdchar[1];
    if (close != '\0') text = text.substr(0, FindFirstChar(text, close));
    std::string command(text);
    for (char& c : command) {
      if (c == '\x01') c = ' ';
    }
    AssignCut(s_.externalCommand, command);
  }

  // The first run of digits is the number of runs, read as a 16-bit number; one that is
  // negative as such counts as 32767.
  void RepeatedRun(std::string_view rest) {
    s_.actionFlags |= kContinuousExec;
    const char mode = rest.empty() ? '\0' : sjis::LowerAscii(rest[0]);
    s_.actionFlags |= mode == 'm' ? kExecMemory : mode == 'r' ? kExecRandom : kExecStandard;
    std::size_t i = 0;
    while (i < rest.size() && !(rest[i] >= '0' && rest[i] <= '9')) ++i;
    if (i == rest.size()) return;
    std::uint16_t n = 0;
    for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
      n = static_cast<std::uint16_t>(n * 10u + static_cast<unsigned>(rest[i] - '0'));
    }
    s_.repeatCount = n > static_cast<std::uint16_t>(kMaxRepeat) ? kMaxRepeat : static_cast<std::int16_t>(n);
  }

  // A word whose first character is not a drive letter a..p (a letter after p, a digit or
  // any other byte) is ignored entirely.
  void DriveWord(std::string_view word) {
    const int drive = DriveIndex(word[0]);
    if (drive < 0) return;
    s_.driveMask ^= static_cast<std::uint16_t>(1u << drive);
    FileType(word.substr(2));
  }

  void FileType(std::string_view text) {
    std::string type = sjis::Upper(text.substr(0, FittingLength(text, kFileTypeChars)));
    if (type.empty() || s_.walkPatternCount >= kMaxWalkPatterns) return;
    const std::size_t sep = FindLastOf(type, "\\:");
    const std::string_view name = sep == std::string::npos ? std::string_view(type)
                                                           : std::string_view(type).substr(sep + 1);
    if (!name.empty() && block_.notchar != '\0' && name[0] == block_.notchar) s_.searchFlags |= kNotPattern;
    AssignCut(s_.walkPatterns[s_.walkPatternCount++], name);

    std::string_view dir = type;
    if (!dir.empty() && dir[0] == '\\') dir.remove_prefix(1);
    const std::size_t last = FindLastOf(dir, "\\");
    if (last != std::string_view::npos) SetSubPath(dir.substr(0, last + 1));
  }

  // subPath always ends in "\": a directory part too long for it keeps the directories
  // that fit whole; when not even the first fits, it is cut and closed by "\".
  void SetSubPath(std::string_view dir) {
    const std::size_t room = s_.subPath.kMaxLength;
    if (dir.size() > room) {
      const std::size_t fit = FittingLength(dir, room);
      const std::size_t last = FindLastOf(dir.substr(0, fit), "\\");
      if (last != std::string_view::npos) {
        dir = dir.substr(0, last + 1);
      } else {
        AssignCut(s_.subPath, dir.substr(0, FittingLength(dir, room - 1)));
        s_.subPath.Append('\\');
        return;
      }
    }
    AssignCut(s_.subPath, dir);
  }

  ParseEnvironment& env_;
  const CustomBlock& block_;
  SearchSettings& s_;
  ParseResult& r_;
};

}  // namespace

void ParseCommandLine(std::span<const char* const> words, ParseEnvironment& env, const CustomBlock& block,
                      SearchSettings& settings, ParseResult& result) {
  Parser parser(env, block, settings, result);
  for (std::size_t i = words.size(); i-- > 0;) {
    if (words[i] != nullptr) parser.Word(words[i]);
  }
}

// The variable's own value decides: one too long to keep a whole directory is still set.
bool EnvValueUsable(const ParseResult& result) {
  return sjis::BeginsWithPrintableAscii(std::string_view(&result.envFirst, result.envFirst ? 1 : 0));
}

int CheckConflicts(const SearchSettings& s, ParseResult& result) {
  int code = result.errorCode;
  if (s.Has(kFileManagement)) {
    if (s.Has(kCountOnly) || s.Has(kListFileOn)) code = 5;
    if (s.HasAction(kContinuousExec) && (s.HasAction(kContinuousCopy) || s.HasAction(kContinuousDelete))) code = 7;
    if (s.HasAction(kContinuousCopy) && s.HasAction(kContinuousDelete)) code = 7;
    if (s.Has(kNotPattern) && (s.HasAction(kExecMemory) || s.HasAction(kExecRandom))) code = 2;
  }
  if (s.walkPatternCount == 0 && code != 1) code = 3;
  if (s.HasRun(kEnvSearch) && !EnvValueUsable(result)) code = result.repeatDrives ? 7 : 6;
  result.errorCode = code;
  return code;
}

}  // namespace venko
