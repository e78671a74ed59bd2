// File name patterns: the matcher of one pattern against one name, and the three ways the
// callers combine a list of patterns (the single walk pattern, the first decisive walk
// pattern, and the set rule of archive members and command selectors).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/bounded_text.h"
#include "finder/search_settings.h"

namespace venko {

// The NOT results are the plain results plus 6.
enum MatchResult : std::uint16_t { kHit = 0, kMiss = 1, kNotHit = 6, kNotMiss = 7 };

// Compares one pattern (upper case, `*` and `?`, optionally led by the NOT character) with
// one name. This is not a glob matcher: `*` and the dot follow their own small rules, and
// the only backtracking is the retry of a literal run at later bytes before the name's dot.
// Reads neither string past its end; the view form ends the pattern at its size or at a NUL.
MatchResult MatchName(std::string_view pattern, const char* name, char notChar);
inline MatchResult MatchName(const char* pattern, const char* name, char notChar) {
  return MatchName(std::string_view(pattern), name, notChar);
}

enum class WalkRule {
  kSinglePattern,  // only the first walk pattern; Hit or NotMiss qualifies
  kFirstDecisive,  // the first Hit or NotHit in list order decides
};

// Whether a name found by the directory walk qualifies under the walk patterns.
bool MatchWalkPatterns(const SearchSettings& settings, const char* name, WalkRule rule, char notChar);

namespace pattern_detail {
inline std::string_view Text(std::string_view pattern) { return pattern; }
inline std::string_view Text(const char* pattern) { return pattern ? pattern : ""; }
template <std::size_t N>
std::string_view Text(const BoundedText<N>& pattern) {
  return pattern.view();
}
}  // namespace pattern_detail

// The set rule: every pattern is matched; gives 0 when some plain pattern hits and no NOT
// pattern hits, otherwise 1 (no plain hit) plus 1 when a NOT pattern hit. With
// loneNotPasses, a list of exactly one NOT pattern that misses gives 0.
// Works for walk and member pattern lists, string views and C strings alike.
template <typename Pattern>
int MatchPatternSet(const Pattern* patterns, int count, const char* name, bool loneNotPasses,
                    char notChar) {
  int miss = 1;
  int excluded = 0;
  MatchResult last = kMiss;
  for (int i = 0; i < count; ++i) {
    last = MatchName(pattern_detail::Text(patterns[i]), name, notChar);
    if (last == kHit) miss = 0;
    if (last == kNotHit) excluded = 1;
  }
  if (loneNotPasses && count == 1 && last == kNotMiss) return 0;
  return miss + excluded;
}

}  // namespace venko
