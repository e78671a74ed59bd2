// The member scan of LZH archives: header levels 0, 1 and 2, the marks, the first-header
// limit, false matches, cut-off headers and crafted sizes, on archives built byte by byte.
#include "finder/lzh_scanner.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/lzh_builder.h"

namespace venko::testing {
namespace {

// What a scan gives: one text per named member, the mark ("+" or " ") and the name, and the
// number of key polls.
struct Listing : LzhScanVisitor {
  std::vector<std::string> members;
  int polls = 0;
  void AtHeader() override { ++polls; }
  void Member(const LzhMember& m) override { members.push_back((m.inDirectory ? "+" : " ") + std::string(m.name.view())); }
};

// `held`: the bytes are offered where they are, as those of a file read ahead.
Listing Scan(const std::string& bytes, bool held = false) {
  MemorySource source(bytes.data(), bytes.size(), held);
  Listing listing;
  ScanLzhArchive(source, listing);
  if (held) {
    EXPECT_EQ(source.Reads(), 0);
  }
  return listing;
}

using Members = std::vector<std::string>;

LzhEntry With(LzhEntry e, void (*change)(LzhEntry&)) {
  change(e);
  return e;
}

struct ScanCase {
  const char* what;
  std::string bytes;
  Members expected;
};

const std::string kSjisHyo = "\x95\x5c";   // 表, trail byte 5Ch
const std::string kSjisNou = "\x94\x5c";   // 能, trail byte 5Ch
const std::string kSjisKan = "\x8a\xbf";   // 漢

std::vector<ScanCase> Cases() {
  std::vector<ScanCase> cases = {
      {"level 0 plain name", LzhArchive({Level0("README.TXT")}), {" README.TXT"}},
      {"level 0 path: the part after the last \\, marked", LzhArchive({Level0("SRC\\MAIN.C")}), {"+MAIN.C"}},
      {"level 0 deep path", LzhArchive({Level0("A\\B\\C\\d.txt")}), {"+d.txt"}},
      {"level 0 directory entry ending in \\ gives an empty marked name",
       LzhArchive({With(Level0("DOC\\", ""), [](LzhEntry& e) { e.method = "-lhd-"; })}), {"+"}},
      {"level 0 Shift-JIS trail byte 5Ch is no separator",
       LzhArchive({Level0(kSjisHyo + ".txt"), Level0(kSjisHyo + "\\" + kSjisNou + ".txt")}),
       {" " + kSjisHyo + ".txt", "+" + kSjisNou + ".txt"}},
      {"level 0 name cut to 27 bytes", LzhArchive({Level0(std::string(30, 'N'))}), {" " + std::string(27, 'N')}},
      {"level 0 stored name over 127 bytes: 127 read, the next member still found",
       LzhArchive({Level0(std::string(100, 'a') + "\\" + std::string(100, 'b')), Level0("NEXT")}),
       {"+" + std::string(26, 'b'), " NEXT"}},
      {"level 0 separator past the 127 bytes read", LzhArchive({Level0(std::string(140, 'a') + "\\b")}),
       {" " + std::string(27, 'a')}},
      {"level 0 name up to a NUL", LzhArchive({Level0(std::string("meta.txt\0comment", 16))}), {" meta.txt"}},
      {"level 0 byte 19 may be anything", LzhArchive({With(Level0("X"), [](LzhEntry& e) { e.attribute = 0x01; })}), {" X"}},
      {"-lz methods", LzhArchive({With(Level0("Z.TXT"), [](LzhEntry& e) { e.method = "-lzs-"; })}), {" Z.TXT"}},
      {"-lx is no method", LzhArchive({With(Level0("Z.TXT"), [](LzhEntry& e) { e.method = "-lx5-"; })}), {}},
      {"level 1 without extended headers", LzhArchive({Level1("gpl-2")}), {" gpl-2"}},
      {"level 1 first extended header a directory: marked", LzhArchive({Level1("HELLO.TXT", {{2, "SUB\xff"}})}),
       {"+HELLO.TXT"}},
      {"level 1 directory header second: not marked",
       LzhArchive({Level1("HELLO.TXT", {{0x54, "time"}, {2, "SUB\xff"}})}), {" HELLO.TXT"}},
      {"level 1 directory entry: empty name, marked",
       LzhArchive({With(Level1("", {{2, "DOC\xff"}}, ""), [](LzhEntry& e) { e.method = "-lhd-"; })}), {"+"}},
      {"level 1 name cut to 27, the next member still found",
       LzhArchive({Level1(std::string(40, 'L')), Level1("NEXT")}), {" " + std::string(27, 'L'), " NEXT"}},
      {"level 1 byte 19 not 20h: no header, the next one found",
       LzhArchive({With(Level1("EAS\\hello.txt"), [](LzhEntry& e) { e.attribute = 0; }), Level0("AFTER")}),
       {" AFTER"}},
      {"level 2 name first", LzhArchive({Level2({{1, "gpl-2"}})}), {" gpl-2"}},
      {"level 2 directory header second: marked", LzhArchive({Level2({{1, "hello.txt"}, {2, "subdir\xff"}})}),
       {"+hello.txt"}},
      {"level 2 other header second: not marked", LzhArchive({Level2({{1, "hello.txt"}, {0, "cr"}, {2, "d\xff"}})}),
       {" hello.txt"}},
      {"level 2 whose first header is not the name is passed over, the next found",
       LzhArchive({Level2({{0, "cr"}, {1, "README.TXT"}}), Level2({{1, "NEXT"}})}), {" NEXT"}},
      {"level 2 empty name header",
       LzhArchive({With(Level2({{1, ""}, {2, "DOC\xff"}}, ""), [](LzhEntry& e) { e.method = "-lhd-"; })}), {"+"}},
      {"level 2 name cut to 27, the next member still found",
       LzhArchive({Level2({{1, std::string(35, 'M')}}), Level2({{1, "NEXT"}})}), {" " + std::string(27, 'M'), " NEXT"}},
      {"level 2 byte 19 not 20h: no header", LzhArchive({With(Level2({{1, "X"}}), [](LzhEntry& e) { e.attribute = 0; })}),
       {}},
      {"level 3 is no header this scanner knows", LzhArchive({With(Level2({{1, "X"}}), [](LzhEntry& e) { e.level = 3; })}),
       {}},
      {"levels mixed, archive order", LzhArchive({Level0("A"), Level1("B", {{2, "D\xff"}}), Level2({{1, "C"}}), Level0("D\\E")}),
       {" A", "+B", " C", "+E"}},
      {"packed size 0 at every level", LzhArchive({Level0("A", ""), Level1("B", {}, ""), Level2({{1, "C"}}, ""), Level0("D", "")}),
       {" A", " B", " C", " D"}},
      {"empty file", "", {}},
      {"the end byte alone", std::string(1, '\0'), {}},
      {"no archive", std::string(5000, 'x'), {}},
      {"Shift-JIS names kept as stored", LzhArchive({Level1(kSjisKan + ".txt"), Level2({{1, "\xb6\xc5.TXT"}})}),
       {" " + kSjisKan + ".txt", " \xb6\xc5.TXT"}},
  };
  // Where the first header may begin.
  cases.push_back({"first header at offset 2000", std::string(2000, 'x') + LzhArchive({Level0("LATE")}), {" LATE"}});
  cases.push_back({"first header's - at offset 2999", std::string(2997, 'x') + LzhArchive({Level0("EDGE")}), {" EDGE"}});
  cases.push_back({"first header's - at offset 3000", std::string(2998, 'x') + LzhArchive({Level0("GONE")}), {}});
  cases.push_back({"a false -lh before 3000 lifts the limit",
                   std::string(100, 'x') + "-lh" + std::string(3000, 'x') + LzhArchive({Level0("FAR")}), {" FAR"}});
  // False matches: "-l" not followed by h or z, and "-lh" with fields of no known level.
  cases.push_back({"-l then another byte", "-l-lh" + LzhArchive({Level0("R")}).substr(5), {" R"}});
  {
    std::string real = LzhArchive({Level0("REAL")});
    std::string decoy = "-lh" + std::string(17, '\x09');  // level byte 09h: no header
    cases.push_back({"a false -lh before the archive", decoy + real, {" REAL"}});
    // This decoy's level byte is the real header's "-": its fields take in the real "-lh".
    cases.push_back({"a false -lh whose fields overlap the real header hides nothing",
                     "-lh" + std::string(13, '\x09') + real, {" REAL"}});
  }
  // Headers cut off by the end of the file give nothing; a member whose data is cut off is
  // listed.
  {
    std::string two = LzhArchive({Level1("ONE"), Level1("TWO")}, false);
    std::size_t second = LzhMemberBytes(Level1("ONE")).size();
    cases.push_back({"cut in the fixed fields", two.substr(0, second + 15), {" ONE"}});
    cases.push_back({"cut in the name", two.substr(0, second + 23), {" ONE"}});
    cases.push_back({"cut in the extended header fields", two.substr(0, second + 27), {" ONE"}});
    cases.push_back({"cut in the data", two.substr(0, two.size() - 2), {" ONE", " TWO"}});
    std::string level0 = LzhArchive({Level0("AAAAAAAA")}, false);
    cases.push_back({"level 0 cut in the name", level0.substr(0, 25), {}});
    std::string level2 = LzhArchive({Level2({{1, "NAME"}, {2, "D\xff"}})}, false);
    cases.push_back({"level 2 cut in the name header", level2.substr(0, 29), {}});
    cases.push_back({"level 2 cut before the second header's type", level2.substr(0, 32), {}});
    cases.push_back({"-lh at the very end", "x-lh", {}});
    cases.push_back({"-l at the very end", "x-l", {}});
  }
  // Crafted sizes: a huge packed size ends the scan after the member (a signed reading would
  // move back over the header and read it again for ever).
  cases.push_back({"packed size FFFFFFFFh",
                   LzhArchive({With(Level0("BIG"), [](LzhEntry& e) { e.packedSize = 0xFFFFFFFF; }), Level0("HIDDEN")}),
                   {" BIG"}});
  cases.push_back({"packed size 80000000h",
                   LzhArchive({With(Level1("BIG"), [](LzhEntry& e) { e.packedSize = 0x80000000; }), Level0("HIDDEN")}),
                   {" BIG"}});
  cases.push_back({"level 2 packed size FFFFFFFEh",
                   LzhArchive({With(Level2({{1, "BIG"}}), [](LzhEntry& e) { e.packedSize = 0xFFFFFFFE; }), Level0("HIDDEN")}),
                   {" BIG"}});
  // A packed size too small lands inside the member's own header or data: the scan goes on
  // forward from there and finds the next header all the same.
  cases.push_back({"packed size 0 over real data",
                   LzhArchive({With(Level1("A", {}, "plain data"), [](LzhEntry& e) { e.packedSize = 0; }), Level1("B")}),
                   {" A", " B"}});
  return cases;
}

TEST(LzhScanner, Table) {
  for (const ScanCase& c : Cases()) {
    for (bool held : {false, true}) {
      Listing listing = Scan(c.bytes, held);
      EXPECT_EQ(listing.members, c.expected) << c.what << (held ? " (held)" : "");
      EXPECT_EQ(listing.polls, Scan(c.bytes).polls) << c.what;
    }
  }
}

TEST(LzhScanner, PollsAtEveryHeaderAndOnceAtTheEnd) {
  EXPECT_EQ(Scan("").polls, 1);
  EXPECT_EQ(Scan(LzhArchive({Level0("A"), Level0("B")})).polls, 3);
  // A level-2 member without a name is a header all the same; a false -lh is one too.
  EXPECT_EQ(Scan(LzhArchive({Level2({{0, "cr"}, {1, "N"}})})).polls, 2);
  EXPECT_EQ(Scan("-lh" + std::string(20, '\x09')).polls, 2);
}

TEST(LzhScanner, ManyLevel0MembersAreAllListed) {
  std::vector<LzhEntry> entries;
  Members expected;
  for (int i = 0; i < 60; ++i) {
    std::string name = "F" + std::to_string(i);
    entries.push_back(Level0(name, ""));
    expected.push_back(" " + name);
  }
  EXPECT_EQ(Scan(LzhArchive(entries)).members, expected);
}

TEST(LzhScanner, ReadsHeadersAndJumpsOverData) {
  // Two members of 1 MiB each: the scan reads a window at each header and none in between.
  std::string big(1 << 20, 'z');
  std::string bytes = LzhArchive({Level1("ONE.BIN", {}, big), Level2({{1, "TWO.BIN"}}, big), Level0("THREE", big)});
  MemorySource source(bytes.data(), bytes.size());
  Listing listing;
  ScanLzhArchive(source, listing);
  EXPECT_EQ(listing.members, (Members{" ONE.BIN", " TWO.BIN", " THREE"}));
  EXPECT_LE(source.Reads(), 4);  // three headers and the end byte
  EXPECT_LT(source.BytesRead(), WindowedReader::kDefaultFill + 3 * WindowedReader::kSmallFill);
}

TEST(LzhScanner, ASmallArchiveOfKnownSizeTakesOneRead) {
  // One member of 7 KB: the header, a jump over the data, the end byte.
  std::string bytes = LzhArchive({Level1("ONE.TXT", {}, std::string(7000, 'z'))});
  for (std::uint64_t size : {std::uint64_t{0}, std::uint64_t{bytes.size()}}) {
    MemorySource source(bytes.data(), bytes.size());
    Listing listing;
    ScanLzhArchive(source, listing, size);
    EXPECT_EQ(listing.members, Members{" ONE.TXT"});
    EXPECT_EQ(source.Reads(), size == 0 ? 2 : 1) << size;
  }
  // A size that was not true any more when the file was read (it grew) costs reads, not members.
  std::string grown = LzhArchive({Level1("ONE.TXT", {}, std::string(7000, 'z')), Level0("TWO.TXT", std::string(9000, 'y'))});
  MemorySource source(grown.data(), grown.size());
  Listing listing;
  ScanLzhArchive(source, listing, bytes.size());
  EXPECT_EQ(listing.members, (Members{" ONE.TXT", " TWO.TXT"}));
  // A large archive starts with the read that takes in the first-header limit.
  std::string big = LzhArchive({Level1("BIG.BIN", {}, std::string(1 << 20, 'z'))});
  MemorySource bigSource(big.data(), big.size());
  ScanLzhArchive(bigSource, listing, big.size());
  EXPECT_LE(bigSource.BytesRead(), WindowedReader::kDefaultFill + WindowedReader::kSmallFill);
}

TEST(LzhScanner, NoArchiveIsReadNoFurtherThanTheLimit) {
  std::string bytes(1 << 20, 'x');
  MemorySource source(bytes.data(), bytes.size());
  Listing listing;
  ScanLzhArchive(source, listing);
  EXPECT_TRUE(listing.members.empty());
  EXPECT_LE(source.BytesRead(), WindowedReader::kDefaultFill);
}

}  // namespace
}  // namespace venko::testing
