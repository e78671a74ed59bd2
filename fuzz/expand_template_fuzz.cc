// Templates and texts of any bytes: the expansion stops after the element that passes 78
// characters, so it never holds more than 78 plus the longest substitution (here the file
// word of a 127-character name that begins with "-": ".\" and the name).
#include <cstdint>
#include <string>

#include "common/custom_block.h"
#include "finder/registered_commands.h"
#include "finder/run.h"
#include "script/script_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static venko::ScriptMachine machine({{0, venko::DriveKind::kSasi, "/"}}, "/", {});
  static const venko::CustomBlock block = venko::MakeDefaultBlock();
  venko::Run run(machine, block);
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string parts[4];
  for (int i = 0, at = 0; i < 4; ++i) {
    std::size_t cut = input.find('\n', at);
    parts[i] = input.substr(at, cut == std::string::npos ? std::string::npos : cut - at);
    parts[i] = parts[i].c_str();
    if (parts[i].size() > 127) parts[i].resize(127);
    at = cut == std::string::npos ? static_cast<int>(input.size()) : static_cast<int>(cut) + 1;
  }
  run.settings.packArchive.Assign(parts[1]);
  run.settings.targetPath.Assign(parts[2]);
  venko::ExpandedCommand out;
  int result = venko::ExpandTemplate(run, parts[0].c_str(), out, parts[1].c_str(), parts[2].c_str(), parts[3].c_str());
  if (result != 0 && result != 1) __builtin_trap();
  if (out.size() > venko::kExpansionStop + 2 + 127) __builtin_trap();
  return 0;
}
