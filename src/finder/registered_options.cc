#include "finder/registered_options.h"

#include "common/bounded_text.h"
#include "common/sjis.h"
#include "finder/patterns.h"

namespace venko {

namespace {

// The longest pattern of a names list; a longer one selects nothing.
constexpr std::size_t kMaxNamePattern = 35;

// Whether the blank-separated name patterns of an option record select the name, by the set
// rule of pattern lists: some plain pattern hits and no NOT pattern does. An empty pattern
// (two blanks in a row) matches only an empty name.
bool NamesSelect(std::string_view names, const char* name, char notChar) {
  std::string_view list = names.substr(0, names.find('='));
  bool hit = false;
  bool excluded = false;
  std::size_t start = 0;
  while (true) {
    std::size_t end = list.find(' ', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view pattern = list.substr(start, end - start);
    MatchResult result = kMiss;
    if (pattern.empty()) {
      result = *name == '\0' ? kHit : kMiss;
    } else if (pattern.size() <= kMaxNamePattern) {
      BoundedText<kMaxNamePattern + 1> upper(pattern);
      sjis::UpperBytes(upper.data());
      result = MatchName(upper.view(), name, notChar);
    }
    hit = hit || result == kHit;
    excluded = excluded || result == kNotHit;
    if (end == list.size()) break;
    start = end + 1;
  }
  return hit && !excluded;
}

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
  sjis::UpperBytes(name.data());
  RecordWalk walk(block);
  while (std::optional<BlockRecord> record = walk.Next()) {
    if (record->IsOption() && NamesSelect(record->firstText, name.c_str(), block.notchar)) return record->secondText;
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
    sjis::UpperBytes(selector.data());
    WriteListLine(console, selector, 48, record->secondText);
    ++count;
  }
  return count;
}

}  // namespace venko
