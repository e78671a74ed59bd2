#include "dos_view/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace venko::dosnames {
namespace {

// The visible names of a folder holding these host names (in any order).
std::map<std::string, std::string> NamesOf(std::vector<std::string> hosts) {
  // Aliases are numbered along the list, so the bytewise order set here decides which of several
  // clashing names gets ~1.
  std::sort(hosts.begin(), hosts.end());
  // The views point into the strings of hosts, so hosts must not be sorted, grown or changed from
  // here on.
  std::vector<std::string_view> views(hosts.begin(), hosts.end());
  // An empty slot asks for a name; a slot that already holds one keeps it, as the test for kept
  // names shows.
  std::vector<ShortName> names(hosts.size(), ShortName{});
  AssignShortNames(views, names);
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < hosts.size(); ++i) out[hosts[i]] = std::string(View(names[i]));
  return out;
}

std::string VisibleAlone(const std::string& host) { return NamesOf({host})[host]; }

TEST(DosNames, VisibleNameOfOneHostName) {
  struct Case {
    const char* host;
    const char* visible;
  };
  // A name that does not fit 8.3 gets up to six bytes of its base and ~1. In "index.html" the base
  // would fit, but the four-letter extension is cut to HTM, and that alone forces the alias. In
  // "a.b.c" the last dot starts the extension and the earlier one turns into '_', which gives
  // A_B~1.C.
  const Case cases[] = {
      {"readme.txt", "README.TXT"},
      {"Makefile", "MAKEFILE"},
      {"a.c", "A.C"},
      {"CMakeLists.txt", "CMAKEL~1.TXT"},               // long base
      {"index.html", "INDEX~1.HTM"},                     // long extension
      {"archive.tar.gz", "ARCHIV~1.GZ"},                 // several dots: the last one counts
      {"a.b.c", "A_B~1.C"},
      {".bashrc", "BASHRC~1"},                           // dotfiles: leading dot dropped
      {".config.d", "CONFIG~1.D"},
      {"with space.txt", "WITHSP~1.TXT"},                // blanks removed
      {"test[1]+x.txt", "TEST_1~1.TXT"},                 // never an illegal byte in an alias
      {"foo.", "FOO~1"},                                 // a dot without an extension
      {"...", "_~1"},
      {"\xE8\xA1\xA8\xE7\xA4\xBA.txt", "\x95\x5C\x8E\xA6.TXT"},  // 表示: trail 5Ch is no separator
      {"\xE3\x83\x9D.txt", "\x83\x7C.TXT"},                       // ポ: trail 7Ch is no '|'
      {"\xE3\x83\x82x.txt", "\x83\x61X.TXT"},                     // ヂ: trail 61h stays lower
      {"\xEF\xBD\xB1\xEF\xBD\xB2.txt", "\xB1\xB2.TXT"},           // half-width kana are single bytes
      // 日本語のファイル.txt: the basis is cut to 6 bytes, never inside a character.
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.txt",
       "\x93\xFA\x96\x7B\x8C\xEA~1.TXT"},
      // aあいうえ.txt: 'a' + 2-byte characters, 5 bytes of basis fit before ~1.
      {"a\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88.txt", "A\x82\xA0\x82\xA2~1.TXT"},
      {"caf\xC3\xA9.txt", "CAF_~1.TXT"},   // no CP932 code: ASCII kept, '_', alias
      {"\xFF\xFE.dat", "__~1.DAT"},        // not UTF-8: listed all the same
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(VisibleAlone(c.host), c.visible);
  }
}

// All three names upper-case to README.TXT. Capitals sort before small letters, so the order is
// README.TXT, ReadMe.txt, readme.txt: the first keeps the plain name, the others become ~1 and ~2.
TEST(DosNames, CaseTwinsKeepTheFirstInBytewiseOrder) {
  auto names = NamesOf({"readme.txt", "ReadMe.txt", "README.TXT"});
  EXPECT_EQ(names["README.TXT"], "README.TXT");
  EXPECT_EQ(names["ReadMe.txt"], "README~1.TXT");
  EXPECT_EQ(names["readme.txt"], "README~2.TXT");
}

// The long name would become LONGFI~1.TXT, but a real file already bears that name, so the number
// moves on to ~2.
TEST(DosNames, AliasNeverTakesALegalNameOfTheFolder) {
  auto names = NamesOf({"longfilename.txt", "LONGFI~1.TXT"});
  EXPECT_EQ(names["LONGFI~1.TXT"], "LONGFI~1.TXT");
  EXPECT_EQ(names["longfilename.txt"], "LONGFI~2.TXT");
}

TEST(DosNames, NumbersPastNineShortenTheBasis) {
  std::vector<std::string> hosts;
  // Three digits in every name (101 to 111) make the bytewise order equal to the numeric one, so
  // file 100 + i gets number i.
  for (int i = 1; i <= 11; ++i) hosts.push_back("photograph" + std::to_string(100 + i) + ".jpg");
  auto names = NamesOf(hosts);
  EXPECT_EQ(names["photograph101.jpg"], "PHOTOG~1.JPG");
  EXPECT_EQ(names["photograph109.jpg"], "PHOTOG~9.JPG");
  // "~10" takes three of the eight bytes, so the basis shrinks from PHOTOG to PHOTO.
  EXPECT_EQ(names["photograph110.jpg"], "PHOTO~10.JPG");
  EXPECT_EQ(names["photograph111.jpg"], "PHOTO~11.JPG");
}

TEST(DosNames, AliasesDoNotDependOnTheOrderTheHostGives) {
  std::vector<std::string> hosts = {"zeta-long-name.txt", "alpha-long-name.txt", "Alpha-Long-Name.txt",
                                    "alpha-long-name.TXT", ".hidden-file", "beta.txt"};
  // NamesOf takes its list by value and sorts the copy; hosts keeps its own order here, ready for
  // the reversal and the rotation below.
  auto first = NamesOf(hosts);
  std::reverse(hosts.begin(), hosts.end());
  EXPECT_EQ(NamesOf(hosts), first);
  std::rotate(hosts.begin(), hosts.begin() + 2, hosts.end());
  EXPECT_EQ(NamesOf(hosts), first);
}

TEST(DosNames, KeptNamesStayAndNewOnesTakeTheLowestFreeNumber) {
  // A folder read again: LONGNA~1 and ~3 were given before; ~2's file went away.
  std::vector<std::string_view> hosts = {"longname-a.txt", "longname-b.txt", "longname-c.txt"};
  // The slots run parallel to hosts: slot i belongs to host name i. The middle one stays empty and
  // is the only one to be filled.
  std::vector<ShortName> names(3, ShortName{});
  std::snprintf(names[0].data(), names[0].size(), "LONGNA~1.TXT");
  std::snprintf(names[2].data(), names[2].size(), "LONGNA~3.TXT");
  AssignShortNames(hosts, names);
  EXPECT_EQ(View(names[0]), "LONGNA~1.TXT");
  EXPECT_EQ(View(names[1]), "LONGNA~2.TXT");
  EXPECT_EQ(View(names[2]), "LONGNA~3.TXT");
}

TEST(DosNames, NoNameTwiceInABigFolder) {
  std::vector<std::string> hosts;
  // Every base has at least 13 bytes and the same beginning, so all 3000 files need an alias and
  // compete for the same basis.
  for (int i = 0; i < 3000; ++i) hosts.push_back("same-prefix-" + std::to_string(i) + ".txt");
  auto names = NamesOf(hosts);
  std::map<std::string, int> seen;
  for (auto& [host, visible] : names) {
    EXPECT_TRUE(IsLegalShortName(visible)) << visible;
    // A name seen for the first time starts from a count of zero, so any result above 1 is a
    // duplicate.
    EXPECT_EQ(++seen[visible], 1) << visible;
  }
}

TEST(DosNames, ManyBasesEachCountTheirOwnNumbers) {
  // Hundreds of bases with two long names each: every basis gives ~1 and ~2, whatever the
  // number of bases counted beside it.
  std::vector<std::string> hosts;
  for (int i = 0; i < 700; ++i) {
    const std::string basis = "b" + std::to_string(10000 + i);
    hosts.push_back(basis + "-first.text");
    hosts.push_back(basis + "-second.text");
  }
  auto names = NamesOf(hosts);
  for (int i = 0; i < 700; ++i) {
    const std::string basis = "b" + std::to_string(10000 + i);
    const std::string upper = "B" + std::to_string(10000 + i);
    EXPECT_EQ(names[basis + "-first.text"], upper + "~1.TEX");
    EXPECT_EQ(names[basis + "-second.text"], upper + "~2.TEX");
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// The resident set's peak in bytes, from /proc (0 where it cannot be read).
std::size_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
  }
  return 0;
}

// Lets the resident set's peak start again from what is resident now; false where the
// system does not allow it.
bool ResetPeakResident() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool written = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && written;
}

TEST(DosNames, AliasesOfAFolderOfGeneratedNamesTakeLittleRoomBesideThem) {
  // A folder of long generated names (hashes): nearly every alias has a basis of its own, so
  // the numbers' table holds nearly one text per name. What giving the names takes beyond
  // the names stays within about 60 bytes a name (two table places each, and the taken
  // names' table), at its peak too, where the tables grew.
  const int kNames = 200000;
  std::vector<std::string> hosts;
  hosts.reserve(kNames);
  char text[48];
  for (int i = 0; i < kNames; ++i) {
    std::snprintf(text, sizeof text, "%08x%08x%016llx", static_cast<unsigned>(i * 2654435761u), i,
                  static_cast<unsigned long long>(i) * 0x9E3779B97F4A7C15ull);
    hosts.emplace_back(text);
  }
  std::sort(hosts.begin(), hosts.end());
  std::vector<std::string_view> views(hosts.begin(), hosts.end());
  std::vector<ShortName> names(hosts.size(), ShortName{});
  // A sanitizer's shadow and quarantine are resident beside what the program holds.
  if (kSanitized) GTEST_SKIP() << "the sanitizer's own memory is resident too";
  if (!ResetPeakResident() || PeakResidentBytes() == 0) GTEST_SKIP() << "the resident peak cannot be measured";
  const std::size_t before = PeakResidentBytes();
  AssignShortNames(views, names);
  const std::size_t grown = PeakResidentBytes() - before;
  EXPECT_LT(grown, std::size_t{72} * kNames) << grown / kNames << " bytes a name";
  std::vector<std::string> given;
  for (const ShortName& n : names) given.emplace_back(View(n));
  std::sort(given.begin(), given.end());
  EXPECT_EQ(std::adjacent_find(given.begin(), given.end()), given.end());
}

TEST(DosNames, LegalShortNames) {
  struct Case {
    const char* name;
    bool legal;
  };
  // The bytes 5Ch and 7Ch are refused as characters of their own but allowed as the second byte of
  // a CP932 pair, so the check has to step by character, not by byte.
  const Case cases[] = {
      {"A", true},          {"ABCDEFGH.IJK", true}, {"ABCDEFGHI", false}, {"A.BCDE", false},
      {"A.B.C", false},     {".A", false},          {"A.", false},        {"", false},
      {"A B", false},       {"A+B", false},         {"A[B", false},       {"A\\B", false},
      {"\x95\x5C.TXT", true},  // 表
      {"\x83\x7C", true},      // ポ
      {"\x95", false},         // a lone lead byte
      {"~1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsLegalShortName(c.name), c.legal);
  }
}

// Unlike the aliases for host names, an overlong component is simply cut to eight and three bytes:
// "longfilename.text" gives LONGFILE.TEX without a ~1.
TEST(DosNames, ComponentsAreCutAndUpperCasedAsDosParsesThem) {
  struct Case {
    const char* given;
    const char* normalized;  // nullptr: refused
  };
  const Case cases[] = {
      {"readme.txt", "README.TXT"},
      {"longfilename.text", "LONGFILE.TEX"},
      {"\x83\x61x", "\x83\x61X"},  // trail 61h kept
      {"a*", nullptr},
      {"a.b.c", nullptr},
      {"a|b", nullptr},
      {"", nullptr},
      {".x", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    std::string out;
    bool ok = NormalizeComponent(c.given, out);
    EXPECT_EQ(ok, c.normalized != nullptr);
    // After a refusal only the return value is checked; what out then holds is left open.
    if (c.normalized) {
      EXPECT_EQ(out, c.normalized);
    }
  }
  std::string out;
  // With false as the last argument the letters keep their case; the calls above leave it out and
  // get capitals.
  ASSERT_TRUE(NormalizeComponent("ReadMe.txt", out, false));
  EXPECT_EQ(out, "ReadMe.txt");
}

TEST(DosNames, WildcardsMatchTheFcbWay) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // A '*' fills the rest of its field with '?', so the B in "A*B.C" has no effect and AXYZ.C
  // matches. A '?' also matches the blank padding of a short name, which lets "A?.TXT" find A.TXT.
  // Upper-casing the trail byte 61h would give 41h and turn ヂ into ア.
  const Case cases[] = {
      {"*.*", "README.TXT", true},   {"*.*", "README", true},     {"*.*", ".", true},
      {"*.*", "..", true},           {"*", "README", true},       {"*", "README.TXT", false},
      {"*", "..", true},             {"*.TXT", "A.TXT", true},    {"*.TXT", "A.TX", false},
      {"*.txt", "A.TXT", true},      {"R?ADME.*", "README.C", true}, {"READ*.T*", "README.TXT", true},
      {"*.C", "A.CC", false},        {"A?.TXT", "A.TXT", true},   {"A?.TXT", "AB.TXT", true},
      {"A?.TXT", "ABC.TXT", false},  {"A*B.C", "AXYZ.C", true},   {"README.TXT", "README.TXT", true},
      {"README.TXT", "README.TX", false},
      {"\x95\x5C*.*", "\x95\x5C\x8E\xA6.TXT", true},
      {"\x83\x61*.*", "\x83\x41.TXT", false},  // ヂ is not ア
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(Matches(MakePattern(c.pattern), c.name), c.matches);
  }
  // A bare "*" leaves the extension blank and so passes over README.TXT; it must not count as
  // matching everything.
  EXPECT_TRUE(MatchesEverything(MakePattern("*.*")));
  EXPECT_FALSE(MatchesEverything(MakePattern("*")));
}

}  // namespace
}  // namespace venko::dosnames
