#include "finder/registered_options.h"

#include "common/sjis.h"
#include "finder/registered_commands.h"

namespace venko {

namespace {

// " %-<width>s: %s\n" without a cut: names and selectors may be longer than the width.
void WriteListLine(Console& console, std::string_view first, int width, std::string_view second) {
  std::string line = " ";
  line.append(first);
  if (first.size() < static_cast<std::size_t>(width)) line.append(width - first.size(), ' ');
  line.append(": ").append(second).append("\n");
  console.WriteStdout(line);
}

}  // namespace

std::optional<std::string_view> FindOption(const CustomBlock& block, std::string& name) {
  sjis::UpperText(name.data());
  RecordWalk walk(block);
  while (std::optional<BlockRecord> record = walk.Next()) {
    if (!record->IsOption()) continue;
    // The names as a C string of their own: a damaged record may lack its NUL.
    std::string names(record->firstText);
    if (MatchSelector(names.c_str(), name.c_str(), block.notchar) == 0) {
      return record->secondText;
    }
  }
  return std::nullopt;
}

int ListOptions(Console& console, const CustomBlock& block) {
  int count = 0;
  RecordWalk walk(block);
  while (std::optional<BlockRecord> record = walk.Next()) {
    if (!record->IsOption()) continue;
    WriteListLine(console, record->firstText, 12, record->secondText);
    ++count;
  }
  return count;
}

int ListCommands(Console& console, const CustomBlock& block) {
  constexpr std::uint8_t kListedActions = 0x5F;
  int count = 0;
  RecordWalk walk(block);
  while (std::optional<BlockRecord> record = walk.Next()) {
    if ((record->actionMask & kListedActions) == 0) continue;
    std::string selector(record->firstText);
    sjis::UpperText(selector.data());
    WriteListLine(console, selector, 48, record->secondText);
    ++count;
  }
  return count;
}

}  // namespace venko
