/*
 * Cuts a command line into words at spaces, and splits a path at its last backslash into folder
 * and name.
 */
#include "finder/argument_list.h"

#include "common/sjis.h"
#include "finder/path_text.h"

namespace venko {

std::vector<std::string> SplitArguments(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    // The last word allowed takes the rest of the line, spaces included.
    if (static_cast<int>(words.size()) == kMaxArguments - 1) {
      words.emplace_back(line.substr(i));
      break;
    }
    std::size_t end = line.find(' ', i);
    if (end == std::string_view::npos) end = line.size();
    words.emplace_back(line.substr(i, end - i));
    i = end;
  }
  return words;
}

int SplitDirName(BoundedText<60>& path, BoundedText<128>& dir) {
  constexpr int kDone = 2;
  constexpr std::size_t kNameLimit = 21;
  std::string_view text = path.view();
  std::size_t cut = LastBackslash(text);
  // Without a folder part, as in "NAME" or "\NAME", both arguments stay unchanged.
  if (cut == std::string_view::npos || cut == 0) return kDone;
  dir.Assign(text.substr(0, cut));
  std::string_view name = text.substr(cut + 1);
  std::size_t keep = 0;
  while (keep < name.size()) {
    // With 20 bytes kept, a two-byte character would reach 22, so it is dropped whole.
    std::size_t next = keep + sjis::CharLength(name, keep);
    if (next > kNameLimit) break;
    keep = next;
  }
  // `name` views the text of `path`, so it is copied before `path` is overwritten.
  BoundedText<60> rest(name.substr(0, keep));
  path = rest;
  return kDone;
}

}  // namespace venko
