// A configuration and a command line of any bytes, separated by the first NUL: the records
// the configuration gives, then the command line's words rewritten with them and split.
// The rewritten line never passes 128 characters and never more than 29 words come out.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "customizer/config_parser.h"
#include "finder/command_tail.h"
#include "finder/drive_table.h"
#include "finder/run.h"
#include "script/script_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t nul = input.find('\0');
  std::string_view config = input.substr(0, nul);
  std::string_view line = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

  venko::ConfigState state;
  venko::ConfigLines lines(config);
  venko::ParseConfigFile(lines, state, {});

  std::vector<std::string> words;
  for (std::size_t at = 0; at < line.size();) {
    std::size_t blank = line.find(' ', at);
    if (blank == std::string_view::npos) blank = line.size();
    if (blank > at) words.emplace_back(line.substr(at, blank - at));
    at = blank + 1;
  }
  venko::ScriptMachine machine({{0, venko::DriveKind::kSasi, "/"}, {1, venko::DriveKind::kFdd, "/"}}, "/", words);
  venko::Run run(machine, state.block);
  venko::BuildDriveTable(run);
  venko::CommandTail tail;
  venko::BuildCommandTail(machine.Arguments(), tail);
  int result = venko::PreprocessCommandLine(run, tail);
  if (result != venko::kPreprocessGoOn && result != venko::kPreprocessStop) __builtin_trap();
  if (tail.size() > 128) __builtin_trap();
  if (result == venko::kPreprocessGoOn && venko::SplitWords(tail).size() > venko::kMaxWords + 1) __builtin_trap();
  return 0;
}
