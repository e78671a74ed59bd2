// A configuration file of any bytes, taken into Shift-JIS as the customizer takes it (a file
// that is no UTF-8 stays byte for byte, a failed conversion changes nothing and names a
// line), then parsed twice as two files of one run: the records stay below their limit, walk
// back as exactly the records counted, and leave the rest zero.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/custom_block.h"
#include "customizer/config_code_set.h"
#include "customizer/config_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string bytes(input);
  venko::ShiftJisConversion converted = venko::ConfigInShiftJis(bytes);
  if (!converted.ok && (bytes != input || converted.line < 1)) __builtin_trap();
  if (!venko::IsUtf8(input) && bytes != input) __builtin_trap();
  std::string_view file = bytes;
  venko::ConfigState state;
  int warnings = 0;
  venko::WarningSink warn = [&](int number, std::uint16_t) {
    if (number < 1 || number > 6) __builtin_trap();
    ++warnings;
  };
  for (int pass = 0; pass < 2; ++pass) {
    venko::ConfigLines lines(file);
    venko::ConfigResult result = venko::ParseConfigFile(lines, state, warn);
    if (!result.Ok()) {
      if (venko::ErrorText(result.error, result.line).empty()) __builtin_trap();
      break;
    }
  }
  if (state.recordsUsed >= venko::kRecordAreaLimit) __builtin_trap();
  for (std::size_t i = state.recordsUsed; i < venko::kBlockRecordAreaSize; ++i) {
    if (state.block.records[i] != 0) __builtin_trap();
  }
  int records = 0;
  venko::RecordWalk walk(state.block);
  while (std::optional<venko::BlockRecord> record = walk.Next()) {
    if (record->IsOption() && (record->waitMask != 0x80 || record->actionMask != 0)) __builtin_trap();
    ++records;
  }
  if (records != state.commandCount + state.optionCount) __builtin_trap();
  return 0;
}
