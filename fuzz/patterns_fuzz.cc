// Patterns and names of any bytes: the matcher never reads past either NUL, and a NOT
// pattern's result is its plain result plus six.
#include <cstdint>
#include <string>

#include "finder/patterns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t cut = input.find('\n');
  if (cut == std::string_view::npos) cut = size / 2;
  std::string pattern(input.substr(0, cut));
  std::string name(input.substr(cut < size ? cut + 1 : size));
  pattern = pattern.c_str();  // up to the first NUL, as the callers pass them
  name = name.c_str();
  venko::MatchResult plain = venko::MatchName(pattern.c_str(), name.c_str(), '~');
  if (plain != venko::kHit && plain != venko::kMiss) {
    if (pattern.empty() || pattern[0] != '~') __builtin_trap();
  }
  std::string negated = "~" + pattern;
  if (!pattern.empty() && pattern[0] != '~') {
    venko::MatchResult inverse = venko::MatchName(negated.c_str(), name.c_str(), '~');
    if (inverse != plain + 6) __builtin_trap();
  }
  return 0;
}
