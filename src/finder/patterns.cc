#include "finder/patterns.h"

#include <cstring>
#include <optional>

namespace venko {
namespace {

// The pattern as a byte source that gives NUL at and after its end, so that the matcher's
// look-ahead never leaves the text.
class PatternBytes {
 public:
  explicit PatternBytes(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}
  char operator[](std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

 private:
  std::string_view text_;
};

// True when nothing but `*` bytes (or nothing) lies from position i to the pattern's end.
bool OnlyStarsFrom(const PatternBytes& p, std::size_t i) {
  while (p[i] == '*') ++i;
  return p[i] == '\0';
}

// A `?` met when the name has no byte left does not match: `?` stands for one byte of the
// name, and the end of the name is none. This is the same rule by which «???» misses «AB»
// (once the name has ended, only an empty rest or a single `*` still hits), so «A?» misses
// "A" and «*.?» misses «AB». The only place where a `?` matches nothing is just before the
// pattern's dot, against the name's dot («A?.C» selects «A.C»).

class Matcher {
 public:
  Matcher(std::string_view pattern, const char* name, char notChar) : p_(pattern), n_(name) {
    if (notChar != '\0' && p_[0] == notChar) {
      hit_ = kNotHit;
      miss_ = kNotMiss;
      pi_ = 1;
    }
  }

  MatchResult Run() {
    for (;;) {
      const char c = p_[pi_++];
      if (c == '\0') return n_[ni_] == '\0' ? hit_ : miss_;
      std::optional<MatchResult> done = c == '*' ? Star() : c == '?' ? Question() : Literal(c);
      if (done) return *done;
    }
  }

 private:
  // A run of `*`; pi_ is just past the first one.
  std::optional<MatchResult> Star() {
    while (p_[pi_] == '*') ++pi_;
    const char c = p_[pi_];
    if (c == '\0') return hit_;  // a trailing `*` takes the rest of the name, dot included
    ++pi_;
    if (c == '.') return StarDot();
    return StarRun(c);
  }

  // "*." followed by the rest of the pattern; pi_ is just past the dot.
  std::optional<MatchResult> StarDot() {
    const char* dot = std::strchr(n_ + ni_, '.');
    if (p_[pi_] == '\0') return dot ? miss_ : hit_;  // "*." selects names without a dot
    if (dot) {
      ni_ = static_cast<std::size_t>(dot - n_) + 1;
      return std::nullopt;
    }
    // No dot in the name: only stars may follow ("*.*" selects «README»). Whatever else
    // comes next is compared with the end of the name and fails, a `?` included (see above).
    while (p_[pi_] == '*') ++pi_;
    return p_[pi_] == '\0' ? hit_ : miss_;
  }

  // Moves the name position to the next byte equal to c before the name's dot or end.
  bool ScanTo(char c) {
    while (n_[ni_] != c) {
      if (n_[ni_] == '\0' || n_[ni_] == '.') return false;
      ++ni_;
    }
    return true;
  }

  // A literal byte c right after a run of `*` (even a `?`, which is then compared as it is);
  // pi_ is just past c.
  std::optional<MatchResult> StarRun(char c) {
    const std::size_t start = pi_ - 1;  // c
    std::size_t close = pi_;
    while (p_[close] != '*' && p_[close] != '?' && p_[close] != '.' && p_[close] != '\0') ++close;
    const bool closedByEnd = p_[close] == '\0';
    const bool countsCloser = closedByEnd || p_[close] == '.';
    const std::size_t length = close - start + (countsCloser ? 1 : 0);

    if (length == 1) {  // only the first occurrence of c is tried
      if (!ScanTo(c)) return miss_;
      ++ni_;
      return std::nullopt;
    }
    for (;;) {
      if (!ScanTo(c)) return miss_;
      std::size_t k = 1;
      // Stops at the first difference, so the name is never read past its NUL.
      while (k < length && p_[start + k] == n_[ni_ + k]) ++k;
      if (k == length) {
        if (closedByEnd) return hit_;
        pi_ = start + length;
        ni_ += length;
        return std::nullopt;
      }
      if (n_[ni_ + k] == '\0' && p_[start + k] == '.' && OnlyStarsFrom(p_, start + k + 1)) {
        return hit_;  // «*AB.*» and «*AB.» select «XAB»
      }
      ++ni_;  // retry at the next candidate
    }
  }

  // A `?` not preceded by `*`; pi_ is just past it.
  std::optional<MatchResult> Question() {
    if (p_[pi_] == '.' && n_[ni_] == '.') {  // may match nothing just before the dot
      ++pi_;
      ++ni_;
      return std::nullopt;
    }
    if (n_[ni_] == '\0') return miss_;  // nothing left for the `?` to take (see above)
    ++ni_;
    if (n_[ni_] != '\0') return std::nullopt;
    // The name has ended: an empty rest or exactly one `*` still hits.
    if (p_[pi_] == '\0') return hit_;
    if (p_[pi_] == '*' && p_[pi_ + 1] == '\0') return hit_;
    return miss_;
  }

  std::optional<MatchResult> Literal(char c) {
    if (n_[ni_] == '\0' || n_[ni_] != c) return miss_;
    ++ni_;
    return std::nullopt;
  }

  PatternBytes p_;
  const char* n_;
  std::size_t pi_ = 0;
  std::size_t ni_ = 0;
  MatchResult hit_ = kHit;
  MatchResult miss_ = kMiss;
};

}  // namespace

MatchResult MatchName(std::string_view pattern, const char* name, char notChar) {
  return Matcher(pattern, name ? name : "", notChar).Run();
}

bool MatchWalkPatterns(const SearchSettings& settings, const char* name, WalkRule rule, char notChar) {
  const int count = settings.walkPatternCount < kMaxWalkPatterns ? settings.walkPatternCount : kMaxWalkPatterns;
  if (count <= 0) return false;
  if (rule == WalkRule::kSinglePattern) {
    const MatchResult r = MatchName(settings.walkPatterns[0].view(), name, notChar);
    return r == kHit || r == kNotMiss;
  }
  for (int i = 0; i < count; ++i) {
    const MatchResult r = MatchName(settings.walkPatterns[i].view(), name, notChar);
    if (r == kHit) return true;
    if (r == kNotHit) return false;
  }
  return false;
}

}  // namespace venko
