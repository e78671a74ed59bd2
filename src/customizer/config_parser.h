// The configuration file: set blocks with the finder's settings, command blocks with the
// registered commands and option blocks with the registered options, read line by line into
// the working copy of the customization block. Doubtful lines give warnings and the parse
// goes on; the first error ends it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/custom_block.h"
#include "customizer/config_lines.h"

namespace venko {

enum class ConfigError {
  kNone,
  kCommandNoBrace,
  kEntryTooLong,
  kAreaFull,
  kCommandInCommand,
  kSetInCommand,
  kSetNoBrace,
  kSetTooLong,
  kOptionNoBracket,
  kOptionTooLong,
  kOptionInCommand,
  kOptionInOption,
  kNotInShiftJis,  // a character of a UTF-8 file that Shift-JIS cannot hold
};

// The records never reach this many bytes, so a terminating zero always follows them.
inline constexpr std::size_t kRecordAreaLimit = 2984;

// What the files of one run build together, in file order.
struct ConfigState {
  CustomBlock block = MakeDefaultBlock();
  std::size_t recordsUsed = 0;  // bytes of the record area taken, the write position
  std::uint16_t commandCount = 0;
  std::uint16_t optionCount = 0;
  bool warned = false;  // set by warnings 1, 2 and 6
};

struct ConfigResult {
  ConfigError error = ConfigError::kNone;
  std::uint16_t line = 0;  // the line the error message names
  bool Ok() const { return error == ConfigError::kNone; }
};

// Told of every warning with its number and line.
using WarningSink = std::function<void(int number, std::uint16_t line)>;

// Parses one file's lines into the state.
ConfigResult ParseConfigFile(ConfigLines& lines, ConfigState& state, const WarningSink& warn);

// The text operations of the parse, exposed for their tests.
// NormalizeEntry: before the first "=" control bytes and blanks go, "|" and "," become
// blanks; the "=" becomes 01h; after it leading control bytes and blanks go, CR and LF go.
std::string NormalizeEntry(std::string_view text);
// The setting a normalised line names, or kUndefinedKey.
enum class SetKey { kPager, kEditor, kLzh, kFilem, kSaver, kFlist, kSwait, kNotchar, kGraph, kFormat, kCmdchar, kUndefined };
SetKey LookupSetKey(std::string_view normalised);
// TrimBodyLine: leading control bytes and blanks go, then every byte below 20h.
std::string TrimBodyLine(std::string_view line);

// The texts of warnings (without the heading of the first) and errors, in Shift-JIS.
std::string WarningText(int number, int line, std::string_view name);
std::string ErrorText(ConfigError error, int line);

}  // namespace venko
