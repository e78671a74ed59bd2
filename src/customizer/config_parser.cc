#include "customizer/config_parser.h"

#include <cstring>

#include "common/sjis.h"
#include "customizer/customizer_texts.h"
#include "customizer/format_text.h"

namespace venko {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// A lead byte with a valid trail byte after it is one character: its trail byte (which may
// be "|", "[", "]", "{" or "}") is never taken for a separator.
bool IsPair(std::string_view text, std::size_t i) {
  return i + 1 < text.size() && sjis::IsLeadByte(static_cast<unsigned char>(text[i])) &&
         sjis::IsTrailByte(static_cast<unsigned char>(text[i + 1]));
}

// The start position must be the first byte of a character, or a trail byte could be taken for the
// character looked for. A lead byte without a valid trail byte counts as a single byte.
std::size_t FindChar(std::string_view text, char c, std::size_t from = 0) {
  for (std::size_t i = from; i < text.size(); i += IsPair(text, i) ? 2 : 1) {
    if (text[i] == c) return i;
  }
  return kNone;
}

bool FirstIs(std::string_view line, char c) { return !line.empty() && line[0] == c; }
bool BeginsWith(std::string_view line, std::string_view upperKeyword) {
  return sjis::StartsWithIgnoringCase(line, upperKeyword);
}
bool IsBlankOrControl(unsigned char c) { return c >= 0x01 && c <= 0x20; }

// The leading blanks, an optional sign and the digits of a decimal number, as atoi reads
// them, kept modulo 2^16.
std::uint16_t DecimalValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint16_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // The cast drops the high bits at every digit: 65537 goes from 6553 to 65537 and is kept as 1.
    // A sign is applied afterwards, so -1 gives FFFFh.
    value = static_cast<std::uint16_t>(value * 10 + (text[i] - '0'));
  }
  return negative ? static_cast<std::uint16_t>(-value) : value;
}

char* TextField(CustomBlock& block, SetKey key) {
  switch (key) {
    case SetKey::kPager: return block.pager;
    case SetKey::kEditor: return block.editor;
    case SetKey::kLzh: return block.lzh;
    case SetKey::kFilem: return block.filem;
    case SetKey::kSaver: return block.saver;
    case SetKey::kFlist: return block.flist;
    // Null marks the keys that hold no text. SetBlock uses this to choose which values get the
    // length check, and Setting to choose between copying and converting.
    default: return nullptr;
  }
}

class Parser {
 public:
  Parser(ConfigLines& lines, ConfigState& state, const WarningSink& warn)
      : lines_(lines), state_(state), warn_(warn) {}

  ConfigResult Parse();

 private:
  bool NextLine(std::string_view& line) {
    if (!lines_.Next(line)) return false;
    // Every reader takes its lines through here, so the number in an error or warning is that of
    // the line read last.
    ++lineNumber_;
    return true;
  }
  static ConfigResult Error(ConfigError error, std::uint16_t line) { return {error, line}; }
  void Warn(int number, bool setsWarned) {
    if (setsWarned) state_.warned = true;
    if (warn_) warn_(number, lineNumber_);
  }

  ConfigResult SetBlock(std::string_view header);
  void Setting(SetKey key, std::string_view value);
  ConfigResult CommandBlock(std::string_view header);
  ConfigResult OptionBlock(std::string_view header);
  bool WriteRecord(std::uint8_t waitMask, std::uint8_t actionMask, std::string_view first, std::string_view second);

  ConfigLines& lines_;
  ConfigState& state_;
  const WarningSink& warn_;
  std::uint16_t lineNumber_ = 0;
};

ConfigResult Parser::Parse() {
  std::string_view line;
  while (NextLine(line)) {
    if (FirstIs(line, ';') || FirstIs(line, '\n')) continue;
    ConfigResult result;
    // A header must start in the first column, since leading blanks are not skipped. Lines that
    // match no keyword are passed over without a warning.
    if (BeginsWith(line, "SET")) {
      result = SetBlock(line);
    } else if (BeginsWith(line, "COMMAND")) {
      result = CommandBlock(line);
    } else if (BeginsWith(line, "OPTION")) {
      result = OptionBlock(line);
    }
    if (!result.Ok()) return result;
  }
  return {};
}

// «key = value» lines up to the first line that holds "}"; nesting is not looked for.
ConfigResult Parser::SetBlock(std::string_view header) {
  if (FindChar(header, '{') == kNone) return Error(ConfigError::kSetNoBrace, lineNumber_);
  std::string_view line;
  while (NextLine(line)) {
    // This test comes before the entry is looked at, so a setting on the same line as the "}" is
    // not stored.
    if (FindChar(line, '}') != kNone) return {};
    if (FirstIs(line, ';') || FirstIs(line, '\n')) continue;
    std::string entry = NormalizeEntry(line);
    // NormalizeEntry drops control bytes in front of the "=", so the first 01h is the one it put
    // in place of the "=".
    std::size_t separator = entry.find('\x01');
    SetKey key = LookupSetKey(entry);
    // A key without "=" has no value to store: it is taken as a line that names no setting.
    if (key == SetKey::kUndefined || separator == std::string::npos) {
      Warn(3, false);
      continue;
    }
    std::string_view value = std::string_view(entry).substr(separator + 1);
    // 23 bytes is the longest value, as the field also holds the NUL. Setting copies without a
    // check of its own and relies on this one.
    if (TextField(state_.block, key) && value.size() > kBlockTextSize - 1) {
      return Error(ConfigError::kSetTooLong, lineNumber_);
    }
    Setting(key, value);
    // A ";" inside a line starts no comment: it has already been stored as part of the value when
    // the warning is given.
    if (entry.find(';') != std::string::npos) Warn(2, true);
  }
  return {};
}

void Parser::Setting(SetKey key, std::string_view value) {
  CustomBlock& block = state_.block;
  if (char* field = TextField(block, key)) {
    // The value and its NUL replace the field's text; the bytes after the NUL mean nothing.
    std::memcpy(field, value.data(), value.size());
    field[value.size()] = '\0';
    return;
  }
  switch (key) {
    case SetKey::kSwait: {
      std::uint16_t wait = DecimalValue(value);
      // The low byte comes first, as BlockSwait reads it: 300 is stored as 2Ch, 01h.
      block.swait[0] = static_cast<std::uint8_t>(wait & 0xFF);
      block.swait[1] = static_cast<std::uint8_t>(wait >> 8);
      break;
    }
    case SetKey::kNotchar:
      block.notchar = value.empty() ? '\0' : value[0];
      break;
    // The flag bits are only ever set: a later file cannot clear what an earlier one set.
    case SetKey::kGraph:
      // The two switches lean opposite ways. Any GRAPH value that does not begin with ON, even an
      // empty one, sets its bit, while FORMAT sets its bit only for a value beginning with OFF.
      if (!sjis::StartsWithIgnoringCase(value, "ON")) block.flags[0] |= kBlockNoGraphics;
      break;
    case SetKey::kFormat:
      if (sjis::StartsWithIgnoringCase(value, "OFF")) block.flags[0] |= kBlockNoFormatCheck;
      break;
    case SetKey::kCmdchar:
      block.cmdchar[0] = !value.empty() ? value[0] : '\0';
      block.cmdchar[1] = value.size() > 1 ? value[1] : '\0';
      break;
    default:
      break;
  }
}

// A header «command [letters] {» and entries «selector = template», each led by any number
// of continuation lines that carry more patterns.
ConfigResult Parser::CommandBlock(std::string_view header) {
  std::size_t brace = FindChar(header, '{');
  if (brace == kNone) return Error(ConfigError::kCommandNoBrace, lineNumber_);
  // These three actions, mask 07h, hold for a header without a letter list. A "[" in front of the
  // "{" clears them, so that only the listed letters count.
  std::uint8_t actionMask = kActionCommandPrompt | kActionContinuousCommand | kActionReturn;
  std::uint8_t waitMask = 0;
  std::size_t bracket = FindChar(header, '[');
  if (bracket != kNone && bracket < brace) {
    actionMask = 0;
    std::string_view letters = header.substr(bracket + 1);
    std::size_t end = FindChar(letters, ']');
    if (end == kNone) {
      // Without "]" the letters run to the end of the line; its CR LF is no letter.
      end = letters.size();
      while (end > 0 && (letters[end - 1] == '\n' || letters[end - 1] == '\r')) --end;
    }
    for (std::size_t i = 0; i < end; ++i) {
      // A "p" directly after a letter makes that action wait: "[epr]" gives the action mask 05h
      // and the wait mask 01h. The "p" itself is then skipped by the switch.
      bool waits = i + 1 < end && sjis::LowerAscii(letters[i + 1]) == 'p';
      std::uint8_t bit = 0;
      switch (sjis::LowerAscii(letters[i])) {
        case 'e': case 'x': bit = kActionCommandPrompt; break;
        case 'a': bit = kActionContinuousCommand; break;
        case 'r': bit = kActionReturn; break;
        case 's': bit = kActionShiftReturn; break;
        case 'u': bit = kActionUnpack; break;
        case 'b': case 'l': actionMask |= kActionPack; continue;  // packing never waits
        case 'p': case '|': case ']': continue;
        default: Warn(1, true); continue;
      }
      actionMask |= bit;
      if (waits) waitMask |= bit;
    }
  }

  // Gathers continuation lines, each closed by "|", until a line with "=" completes the entry. The
  // lines "*.c" and "*.h = vz" become "*.c *.h", 01h, "vz" after NormalizeEntry.
  std::string collected;
  std::string_view line;
  while (NextLine(line)) {
    // A header keyword at the start of a line is taken for a new block begun before this one was
    // closed. An entry line therefore cannot begin with one of these words in its first column.
    if (BeginsWith(line, "COMMAND")) return Error(ConfigError::kCommandInCommand, lineNumber_);
    if (BeginsWith(line, "SET")) return Error(ConfigError::kSetInCommand, lineNumber_);
    if (BeginsWith(line, "OPTION")) return Error(ConfigError::kOptionInCommand, lineNumber_);
    if (FirstIs(line, ';')) continue;
    if (FirstIs(line, '}')) return {};
    if (FindChar(line, '=') != kNone) {
      collected.append(line);
      std::string entry = NormalizeEntry(collected);
      // The 01h takes the place of the NUL between the two texts, so the entry's size is the
      // record's length, which has to fit in one byte. "*.c=vz" gives 3 + 1 + 2 = 6.
      if (entry.size() >= 255) return Error(ConfigError::kEntryTooLong, lineNumber_);
      if (entry.find(';') != std::string::npos) Warn(2, true);
      std::size_t separator = entry.find('\x01');
      std::string_view text(entry);
      if (!WriteRecord(waitMask, actionMask, text.substr(0, separator), text.substr(separator + 1))) {
        return Error(ConfigError::kAreaFull, static_cast<std::uint16_t>(lineNumber_ - 1));
      }
      ++state_.commandCount;
      collected.clear();
      continue;
    }
    if (FirstIs(line, '{') || FirstIs(line, '\n')) continue;
    collected.append(line).append("|");
    // This measures the raw text, before NormalizeEntry drops blanks and line ends, so indentation
    // counts towards the limit here.
    if (collected.size() >= 255) return Error(ConfigError::kEntryTooLong, lineNumber_);
  }
  return {};  // the end of the file drops an unfinished entry
}

// A header «option [names] {» and body lines joined by blanks into the expansion.
ConfigResult Parser::OptionBlock(std::string_view header) {
  std::size_t open = FindChar(header, '[');
  // The search starts behind the "[", so a "]" in front of it is not taken for the closing one.
  std::size_t close = open == kNone ? kNone : FindChar(header, ']', open + 1);
  if (FindChar(header, '{') == kNone || close == kNone) return Error(ConfigError::kOptionNoBracket, lineNumber_);
  std::string names(header.substr(open + 1, close - open - 1));
  sjis::UpperName(names.data(), names.size());
  if (names.size() >= 255) return Error(ConfigError::kOptionTooLong, lineNumber_);

  std::string body;
  std::string_view line;
  while (NextLine(line)) {
    if (BeginsWith(line, "COMMAND")) return Error(ConfigError::kCommandInCommand, lineNumber_);
    if (BeginsWith(line, "SET")) return Error(ConfigError::kSetInCommand, lineNumber_);
    if (BeginsWith(line, "OPTION")) return Error(ConfigError::kOptionInOption, lineNumber_);
    if (FirstIs(line, ';')) continue;
    if (FirstIs(line, '}')) {
      // Each body line added a blank behind it, and the last one is taken off here: the lines "-a"
      // and "-b" give "-a -b".
      if (!body.empty() && body.back() == ' ') body.pop_back();
      // The sum is the record's length with the NUL between the texts, kept below 255 for the
      // length byte.
      if (names.size() + 1 + body.size() >= 255) return Error(ConfigError::kOptionTooLong, lineNumber_);
      if (body.find(';') != std::string::npos) Warn(6, true);
      // The mark sits in the wait mask, where command records use only bits below 80h, so IsOption
      // can tell the two kinds apart.
      if (!WriteRecord(kOptionRecordMark, 0, names, body)) {
        return Error(ConfigError::kAreaFull, static_cast<std::uint16_t>(lineNumber_ - 1));
      }
      ++state_.optionCount;
      return {};
    }
    if (FirstIs(line, '{') || FirstIs(line, '\n')) continue;
    body.append(TrimBodyLine(line)).append(" ");
  }
  return {};  // an option cut off by the end of its file is not registered
}

// Appends a record when the records then stay below the limit.
bool Parser::WriteRecord(std::uint8_t waitMask, std::uint8_t actionMask, std::string_view first,
                         std::string_view second) {
  // The NUL between the texts is counted, so even two empty texts give length 1. A length of 0
  // would end the list for RecordWalk and hide the records behind it.
  std::size_t length = first.size() + 1 + second.size();
  std::size_t at = state_.recordsUsed;
  // Nothing has been written yet, so a refused record leaves the block and recordsUsed as they
  // were.
  if (at + length + 4 >= kRecordAreaLimit) return false;
  std::uint8_t* record = state_.block.records + at;
  record[0] = waitMask;
  record[1] = actionMask;
  record[2] = static_cast<std::uint8_t>(length);
  std::memcpy(record + 3, first.data(), first.size());
  record[3 + first.size()] = 0;
  std::memcpy(record + 4 + first.size(), second.data(), second.size());
  // The final NUL lies just behind the counted bytes, at offset 3 + length, where RecordWalk
  // expects it.
  record[4 + length - 1] = 0;
  state_.recordsUsed = at + length + 4;
  return true;
}

}  // namespace

// The state is not reset, so a further file parsed into it adds its records behind the earlier
// ones and overwrites settings. Line numbers start again with each call.
ConfigResult ParseConfigFile(ConfigLines& lines, ConfigState& state, const WarningSink& warn) {
  return Parser(lines, state, warn).Parse();
}

std::string NormalizeEntry(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size() && text[i] != '=') {
    if (IsPair(text, i)) {
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[i++]);
    if (c <= 0x20) continue;
    // The blanks of the text itself were dropped just above, so a blank in this part stands for a
    // separator: "*.c, *.h" becomes "*.c *.h".
    out.push_back(c == '|' || c == ',' ? ' ' : static_cast<char>(c));
  }
  if (i >= text.size()) return out;
  // Text without "=" returns before this, so a missing 01h tells the caller that there is no
  // value.
  out.push_back('\x01');
  ++i;
  while (i < text.size() && IsBlankOrControl(static_cast<unsigned char>(text[i]))) ++i;
  for (; i < text.size(); ++i) {
    // Blanks inside and behind the value are kept, unlike those in front of the "=": "pager = less
    // -r" gives "pager", 01h, "less -r".
    if (text[i] != '\r' && text[i] != '\n') out.push_back(text[i]);
  }
  return out;
}

SetKey LookupSetKey(std::string_view normalised) {
  struct KeyName {
    const char* name;
    SetKey key;
  };
  static constexpr KeyName kKeys[] = {
      {"PAGER", SetKey::kPager}, {"EDITOR", SetKey::kEditor},   {"LZH", SetKey::kLzh},
      {"FILEM", SetKey::kFilem}, {"SAVER", SetKey::kSaver},     {"FLIST", SetKey::kFlist},
      {"SWAIT", SetKey::kSwait}, {"NOTCHAR", SetKey::kNotchar}, {"GRAPH", SetKey::kGraph},
      {"FORMAT", SetKey::kFormat}, {"CMDCHAR", SetKey::kCmdchar},
  };
  std::string_view key = normalised.substr(0, normalised.find('\x01'));
  for (const KeyName& k : kKeys) {
    // Only the beginning of the key is compared, so a longer word that starts with a name also
    // matches. No name here begins with another one, so the table's order does not matter.
    if (sjis::StartsWithIgnoringCase(key, k.name)) return k.key;
  }
  return SetKey::kUndefined;
}

std::string TrimBodyLine(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && IsBlankOrControl(static_cast<unsigned char>(line[i]))) ++i;
  std::string out;
  for (; i < line.size(); ++i) {
    // Drops tabs, CR and LF anywhere in the line but keeps trailing blanks. Without the cast,
    // bytes from 80h up would be negative where char is signed, and double-byte characters would
    // be lost.
    if (static_cast<unsigned char>(line[i]) >= 0x20) out.push_back(line[i]);
  }
  return out;
}

std::string WarningText(int number, int line, std::string_view name) {
  using namespace customizer_text;
  static const char* const kTexts[] = {kWarning1, kWarning2, kWarning3, kWarning4, kWarning5, kWarning6};
  if (number < 1 || number > 6) return {};
  const char* format = kTexts[number - 1];
  // Warning 5 is the one filled in with the name; the others take the line number. The name is
  // copied first because a view need not end in a NUL.
  std::string text = number == 5 ? FormatText(format, std::string(name).c_str()) : FormatText(format, line);
  return text + "\n\n";
}

std::string ErrorText(ConfigError error, int line) {
  using namespace customizer_text;
  const char* format = nullptr;
  switch (error) {
    case ConfigError::kNone: return {};
    case ConfigError::kCommandNoBrace: format = kCommandNoBrace; break;
    case ConfigError::kEntryTooLong: format = kEntryTooLong; break;
    case ConfigError::kAreaFull: format = kAreaFull; break;
    case ConfigError::kCommandInCommand: format = kCommandInCommand; break;
    case ConfigError::kSetInCommand: format = kSetInCommand; break;
    case ConfigError::kSetNoBrace: format = kSetNoBrace; break;
    case ConfigError::kSetTooLong: format = kSetTooLong; break;
    case ConfigError::kOptionNoBracket: format = kOptionNoBracket; break;
    case ConfigError::kOptionTooLong: format = kOptionTooLong; break;
    case ConfigError::kOptionInCommand: format = kOptionInCommand; break;
    case ConfigError::kOptionInOption: format = kOptionInOption; break;
    case ConfigError::kNotInShiftJis: format = kNotInShiftJis; break;
  }
  return FormatText(format, line);
}

}  // namespace venko
