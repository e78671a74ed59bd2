// Key sequences into the line editor: whatever is typed (double-byte characters cut short,
// editing keys with SHIFT or CTRL, a start text longer than the limit, the input ending in
// the middle), the text stays within its limit and its buffer, and nothing else is touched.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/custom_block.h"
#include "finder/installed_block.h"
#include "finder/line_input.h"
#include "finder/run.h"
#include "machine/key_assignments.h"
#include "pc98/keyboard.h"
#include "script/script_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  venko::ScriptMachine machine({{0, venko::DriveKind::kSasi, "/"}}, "/", {});
  venko::SetEditingKeys(machine);
  venko::Run run(machine, venko::InstalledBlock());
  const int max = data[0] % 70;
  const int cursor = data[1] % 80;
  const std::size_t startLength = data[2] % 72 < size - 3 ? data[2] % 72 : size - 3;
  std::string start(reinterpret_cast<const char*>(data + 3), startLength);
  start = start.substr(0, std::strlen(start.c_str()));
  // Bytes F0h-F7h type the editing keys (INS .. HELP), F8h-FBh the same with SHIFT or CTRL;
  // every other byte is typed as it is.
  for (std::size_t i = 3 + startLength; i < size; ++i) {
    std::uint8_t b = data[i];
    if (b >= 0xF0 && b <= 0xF7) {
      machine.TypeAssignedKey(venko::kAssignInsert + (b - 0xF0));
    } else if (b >= 0xF8 && b <= 0xFB) {
      int key = (b & 1) ? venko::kAssignLeft : (b & 2) ? venko::kAssignDelete : venko::kAssignRight;
      machine.TypeAssignedKey(key, {b & 2 ? venko::kKeyShift : venko::kKeyCtrl});
    } else {
      machine.TypeKey(static_cast<char>(b), {});
    }
  }
  venko::BoundedText<64> text(start);
  const std::size_t bound = start.size() > static_cast<std::size_t>(max) ? start.size() : max;
  try {
    while (true) {
      venko::LineEdit(run, 3, 2, max, text, cursor);
      if (text.size() > bound || text.size() > text.kMaxLength) __builtin_trap();
    }
  } catch (const venko::ProgramExit&) {
    // The typed keys have run out.
  }
  if (text.size() > bound) __builtin_trap();
  if (machine.Screen().CursorRow() < 0 || machine.Screen().CursorRow() >= venko::TextScreen::kRows) __builtin_trap();
  return 0;
}
