#include "finder/patterns.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace venko {
namespace {

struct NameCase {
  const char* pattern;
  const char* name;
  MatchResult expected;
};

void ExpectCases(const std::vector<NameCase>& cases, char notChar = '~') {
  for (const NameCase& c : cases) {
    SCOPED_TRACE(std::string("pattern «") + c.pattern + "» name «" + c.name + "»");
    EXPECT_EQ(MatchName(c.pattern, c.name, notChar), c.expected);
  }
}

TEST(MatchNameTest, DocumentedTable) {
  ExpectCases({
      {"*.*", "README", kHit},
      {"*", "A.TXT", kHit},
      {"*.", "README", kHit},
      {"*.", "A.TXT", kMiss},
      {"*.TXT", "A.TXTX", kMiss},
      {"*.C", "MAKEFILE", kMiss},
      {"A*", "AB.C", kHit},
      {"A*.C", "AB.CC", kMiss},
      {"*X", "AXBX", kHit},
      {"*X", "AX.C", kMiss},
      {"*D*", "A.D", kMiss},
      {"*AB.*", "XAB", kHit},
      {"*AB.", "XAB", kHit},
      {"*AB.", "XAB.C", kMiss},
      {"*AB.C", "XABAB.C", kHit},
      {"*A?C", "XAYAZC", kMiss},
      {"*?", "ABC", kMiss},
      {"A?.C", "A.C", kHit},
      {"A??.C", "A.C", kMiss},
      {"??.*", "A.C", kHit},
      {"???", "AB", kMiss},
      {"?", "A", kHit},
      {"AB?*", "ABC", kHit},
      {"AB?**", "ABC", kMiss},
      {"AB?.*", "ABC", kMiss},
      {"A*B*C", "AXBYC.D", kMiss},
      {"~*.BAK", "A.BAK", kNotHit},
      {"~*.BAK", "A.C", kNotMiss},
  });
}

TEST(MatchNameTest, StarRules) {
  ExpectCases({
      // A literal right after `*` is matched without looking at the rest: «A*.*» needs the A.
      {"A*.*", "ABC", kHit},
      {"A*.*", "README", kMiss},
      {"*.*.", "AB", kMiss},
      {"*?.C", "A.C", kMiss},
      {"***.C", "X.C", kHit},
      {"*.C*", "X.CPP", kHit},
      {"*.C", "X.C", kHit},
      {"*", "", kHit},
      // L = 1: only the first occurrence of the literal is tried.
      {"*A*", "XAY", kHit},
      {"*A*", "X.A", kMiss},
      {"*A?C", "XABC", kHit},
      // L > 1 retries later candidates but never crosses the name's dot.
      {"*AB*", "XAXAB.C", kHit},
      {"*AB.C", "XAB.D", kMiss},
      {"*AB", "AB.AB", kMiss},
      {"*AB.*", "XAB.TXT", kHit},
      {"*AB.**", "XAB", kHit},
      {"*AB.*X", "XAB", kMiss},
      // The choice after a matched run is final: no return to the earlier `*`.
      {"*AB?D", "XABCABED", kMiss},
  });
}

TEST(MatchNameTest, QuestionAndLiteralRules) {
  ExpectCases({
      {"?.C", ".C", kHit},  // the `?` before the dot matches nothing against the dot
      {"A?C", "A.C", kHit},  // otherwise a `?` takes any byte, a dot too
      {"A?", "AB", kHit},
      {"A?*", "AB", kHit},
      {"A.C", "A.C", kHit},
      {"A.C", "A.CX", kMiss},
      {"ABC", "AB", kMiss},
      {"", "", kHit},
      {"", "A", kMiss},
      {"~", "", kNotHit},
  });
}

// A `?` that meets the end of the name does not match nothing (the chosen rule).
TEST(MatchNameTest, QuestionAtEndOfNameMisses) {
  ExpectCases({
      {"A?", "A", kMiss},
      {"?", "", kMiss},
      {"*.?", "AB", kMiss},
      {"A?.C", "A", kMiss},
      {"~A?", "A", kNotMiss},
  });
}

TEST(MatchNameTest, NotCharacterIsOnlyMeaningfulFirst) {
  EXPECT_EQ(MatchName("A~", "A~", '~'), kHit);
  EXPECT_EQ(MatchName("!*.C", "X.C", '!'), kNotHit);
  EXPECT_EQ(MatchName("~*.C", "X.C", '!'), kMiss);  // "~" is an ordinary byte here
  EXPECT_EQ(MatchName("", "", '\0'), kHit);        // a NUL NOT character never applies
}

TEST(MatchNameTest, DoubleByteCharactersAreComparedBytewise) {
  const char* name = "\x95\x5C.TXT";  // 表.TXT: the trail byte is 5Ch
  EXPECT_EQ(MatchName("*.TXT", name, '~'), kHit);
  EXPECT_EQ(MatchName("\x95\x5C*", name, '~'), kHit);
  EXPECT_EQ(MatchName("\x95?.TXT", name, '~'), kHit);
  EXPECT_EQ(MatchName("*\x5C.TXT", name, '~'), kHit);
}

// The pattern view ends at its size even when the bytes after it are not a NUL; a name
// shorter than the pattern is never read past its own end.
TEST(MatchNameTest, ReadsNeitherTextPastItsEnd) {
  const char bytes[] = {'*', '.', 'C', 'X', 'X'};
  EXPECT_EQ(MatchName(std::string_view(bytes, 3), "A.C", '~'), kHit);
  const std::string shortName = "AB";  // heap storage: a sanitizer sees any over-read
  EXPECT_EQ(MatchName("*ABCDEFG", shortName.c_str(), '~'), kMiss);
  EXPECT_EQ(MatchName("AB??????", shortName.c_str(), '~'), kMiss);
  EXPECT_EQ(MatchName("*B.*X", shortName.c_str(), '~'), kMiss);
}

SearchSettings WithWalkPatterns(std::vector<const char*> patterns) {
  SearchSettings s;
  for (const char* p : patterns) s.walkPatterns[s.walkPatternCount++].Assign(p);
  return s;
}

TEST(MatchWalkPatternsTest, SinglePatternRuleUsesTheFirstEntry) {
  SearchSettings s = WithWalkPatterns({"~*.BAK", "*.C"});
  EXPECT_TRUE(MatchWalkPatterns(s, "A.TXT", WalkRule::kSinglePattern, '~'));
  EXPECT_FALSE(MatchWalkPatterns(s, "A.BAK", WalkRule::kSinglePattern, '~'));
  s = WithWalkPatterns({"*.C", "*.H"});
  EXPECT_TRUE(MatchWalkPatterns(s, "A.C", WalkRule::kSinglePattern, '~'));
  EXPECT_FALSE(MatchWalkPatterns(s, "A.H", WalkRule::kSinglePattern, '~'));
}

TEST(MatchWalkPatternsTest, FirstDecisiveRuleFollowsListOrder) {
  // The list holds the command line's patterns last-given first.
  SearchSettings notFirst = WithWalkPatterns({"~*.BAK", "*.*"});
  EXPECT_FALSE(MatchWalkPatterns(notFirst, "A.BAK", WalkRule::kFirstDecisive, '~'));
  EXPECT_TRUE(MatchWalkPatterns(notFirst, "A.C", WalkRule::kFirstDecisive, '~'));
  SearchSettings plainFirst = WithWalkPatterns({"*.*", "~*.BAK"});
  EXPECT_TRUE(MatchWalkPatterns(plainFirst, "A.BAK", WalkRule::kFirstDecisive, '~'));
  EXPECT_TRUE(MatchWalkPatterns(plainFirst, "A.C", WalkRule::kFirstDecisive, '~'));
  // Without a decision the name does not qualify, even for a lone NOT pattern.
  SearchSettings loneNot = WithWalkPatterns({"~*.BAK"});
  EXPECT_FALSE(MatchWalkPatterns(loneNot, "A.C", WalkRule::kFirstDecisive, '~'));
  EXPECT_FALSE(MatchWalkPatterns(SearchSettings{}, "A.C", WalkRule::kFirstDecisive, '~'));
}

TEST(MatchPatternSetTest, SetRule) {
  struct Case {
    std::vector<std::string_view> patterns;
    const char* name;
    bool loneNotPasses;
    int expected;
  };
  const Case cases[] = {
      {{"~*.BAK"}, "A.C", true, 0},
      {{"~*.BAK"}, "A.BAK", true, 2},
      {{"~*.BAK"}, "A.C", false, 1},
      {{"~*.BAK", "~*.OBJ"}, "A.C", true, 1},
      {{"~*.BAK", "~*.OBJ"}, "A.BAK", true, 2},
      {{"*.C", "~A*"}, "B.C", true, 0},
      {{"*.C", "~A*"}, "A.C", true, 1},
      {{"*.C", "~A*"}, "A.H", true, 2},
      {{"*.H", "*.C"}, "A.C", false, 0},
      {{}, "A.C", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("name ") + c.name + " over " + std::to_string(c.patterns.size()) + " patterns");
    EXPECT_EQ(MatchPatternSet(c.patterns.data(), static_cast<int>(c.patterns.size()), c.name, c.loneNotPasses, '~'),
              c.expected);
  }
}

TEST(MatchPatternSetTest, WorksOnTheSettingsLists) {
  SearchSettings s;
  s.memberPatterns[0].Assign("*.C");
  s.memberPatterns[1].Assign("~A*");
  EXPECT_EQ(MatchPatternSet(s.memberPatterns, 2, "B.C", true, '~'), 0);
  EXPECT_EQ(MatchPatternSet(s.memberPatterns, 2, "A.C", true, '~'), 1);
  s.walkPatterns[0].Assign("~*.BAK");
  EXPECT_EQ(MatchPatternSet(s.walkPatterns, 1, "A.C", true, '~'), 0);
  const char* selectors[] = {"*.DOC", "*.TXT"};
  EXPECT_EQ(MatchPatternSet(selectors, 2, "A.TXT", false, '~'), 0);
}

}  // namespace
}  // namespace venko
