#include "finder/registered_commands.h"

#include <string_view>

#include "common/custom_block.h"
#include "common/sjis.h"
#include "finder/patterns.h"
#include "finder/run.h"

namespace venko {

int MatchSelector(const char* patterns, const char* name, char notChar) {
  std::string_view list(patterns);
  list = list.substr(0, list.find('='));
  int miss = 1;
  int excluded = 0;
  while (true) {
    std::size_t blank = list.find(' ');
    std::string_view pattern = list.substr(0, blank);
    // A pattern too long for its 35 bytes counts as one that matches nothing.
    if (pattern.size() <= static_cast<std::size_t>(kMaxSelectorPattern)) {
      char upper[kMaxSelectorPattern + 1];
      pattern.copy(upper, pattern.size());
      upper[pattern.size()] = '\0';
      sjis::UpperText(upper);
      MatchResult result = MatchName(std::string_view(upper, pattern.size()), name, notChar);
      if (result == kHit) miss = 0;
      if (result == kNotHit) excluded = 1;
    }
    if (blank == std::string_view::npos) break;
    list.remove_prefix(blank + 1);
  }
  return miss + excluded;
}

const char* FindCommand(Run& run, std::uint8_t actionMask, const char* name, int n) {
  int counted = 0;
  RecordWalk walk(run.block);
  while (std::optional<BlockRecord> record = walk.Next()) {
    if ((actionMask & record->actionMask) == 0) continue;
    // The texts of a record end in NUL inside the block, so their views are C strings.
    if (MatchSelector(record->firstText.data(), name, run.NotChar()) != 0) continue;
    // Only records that passed both tests are counted, so n = 2 gives the second fitting command.
    if (++counted < n) continue;
    run.waitAfterCommand = (actionMask & record->waitMask) != 0 ? 1 : 0;
    return record->secondText.data() ? record->secondText.data() : "";
  }
  return nullptr;
}

std::string FileWord(std::string_view name) {
  if (!name.empty() && name[0] == '-') return ".\\" + std::string(name);
  return std::string(name);
}

namespace {

// The text a macro letter stands for; nullptr for a letter without a macro.
// fileWord holds the second text as a command's word.
std::string_view MacroText(Run& run, char letter, const char* first, const char* second, const char* third,
                           std::string& fileWord) {
  auto text = [](const char* t) { return t ? std::string_view(t) : std::string_view(); };
  switch (sjis::LowerAscii(letter)) {
    case 'a': return text(first);
    case 'b': return run.settings.packArchive.view();
    case 'e': return run.programs.editor.view();
    case 'f':
      fileWord = FileWord(text(second));
      return fileWord;
    case 'i':
    case 'k': return run.settings.targetPath.view();
    case 'l': return run.programs.lzh.view();
    case 'm': return run.programs.filem.view();
    case 'n': return text(third);
    case 'p': return run.programs.pager.view();
    default: return {};
  }
}

}  // namespace

int ExpandTemplate(Run& run, const char* templateText, ExpandedCommand& out, const char* first,
                   const char* second, const char* third) {
  int result = 0;
  out.Clear();
  for (const char* p = templateText; *p != '\0'; ++p) {
    if (*p == '$') {
      if (*++p == '\0') break;
      std::string fileWord;
      out.Append(MacroText(run, *p, first, second, third, fileWord));
    } else if (*p == '#') {
      if (*++p == '\0') break;
      char marker = sjis::LowerAscii(*p);
      if (marker == 'k' || marker == 'n') run.waitAfterCommand = 0;
      if (marker == 'w') result = 1;
    } else {
      out.Append(*p);
    }
    if (out.size() > kExpansionStop) break;
  }
  return result;
}

}  // namespace venko
