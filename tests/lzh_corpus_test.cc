// The LZH corpus (archives made by many LHA implementations on many systems, kept beside the
// source tree in ../shared/lzh-corpus with its MANIFEST.tsv) listed by `venko -L` on the script
// machine, archive by archive, against the members its MANIFEST records. Where the finder's
// scanner reads an archive otherwise than the lister behind the MANIFEST, the table below says
// what the finder gives and why.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/sjis.h"
#include "finder/installed_block.h"
#include "finder/run_driver.h"
#include "script/script_machine.h"

namespace venko::testing {
namespace {

using Members = std::vector<std::string>;  // "+name" or " name" per listed member

// The corpus folder: VENKO_LZH_CORPUS, else shared/lzh-corpus beside the source tree
// (../shared/lzh-corpus), or beside one of its parent folders for a work tree kept deeper.
std::string CorpusFolder() {
  if (const char* set = std::getenv("VENKO_LZH_CORPUS")) return set;
  std::filesystem::path source = std::filesystem::absolute(VENKO_SOURCE_DIR);
  for (std::filesystem::path at = source.parent_path(); !at.empty(); at = at.parent_path()) {
    if (std::filesystem::is_directory(at / "shared" / "lzh-corpus")) return (at / "shared" / "lzh-corpus").string();
    if (at == at.root_path()) break;
  }
  return (source.parent_path() / "shared" / "lzh-corpus").string();
}

// MANIFEST.tsv's raw_paths: members separated by "|", each "[directory]name" (levels 1 to 3)
// or the stored path (level 0); "\\" is a backslash, "\|" a bar, "\xHH" any other byte.
std::vector<std::string> SplitRawPaths(const std::string& raw) {
  std::vector<std::string> members;
  if (raw.empty()) return members;
  std::string current;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size() && (raw[i + 1] == '\\' || raw[i + 1] == '|')) {
      current.push_back(raw[++i]);
    } else if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
      current.push_back(static_cast<char>(std::stoi(raw.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else if (raw[i] == '|') {
      members.push_back(current);
      current.clear();
    } else {
      current.push_back(raw[i]);
    }
  }
  members.push_back(current);
  return members;
}

// A member as the MANIFEST's lister saw it, in the finder's form: marked when it is stored
// with a directory, the name alone (after the last "\" character of a level-0 path), up to a
// NUL, at most 27 bytes.
std::string InFinderForm(const std::string& raw) {
  std::string name;
  bool marked;
  if (!raw.empty() && raw[0] == '[') {
    name = raw.substr(raw.find(']') + 1);
    marked = true;
  } else {
    std::size_t after = 0;
    for (std::size_t i = 0; i < raw.size(); i += sjis::CharLength(raw, i)) {
      if (raw[i] == '\\') after = i + 1;
    }
    name = raw.substr(after);
    marked = after != 0;
  }
  name = name.substr(0, name.find('\0')).substr(0, 27);
  return (marked ? "+" : " ") + name;
}

struct Disagreement {
  const char* archive;
  Members finderGives;
  Members manifestSays;  // the MANIFEST's members in the finder's form
  const char* why;
};

const std::string kKanji = "\x8a\xbf\x8e\x9a.txt";   // 漢字.txt
const std::string kKana = "\xb6\xc5.TXT";            // ｶﾅ.TXT
const std::string kNouryoku = "\x94\x5c\x97\xcd.txt";  // 能力.txt

const std::vector<Disagreement>& Disagreements() {
  static const std::vector<Disagreement> table = {
      {"amdirbug.lzh", {}, {"+00_File.txt", "+File01.txt", "+", "+File01.txt", "+04_File.txt"},
       "level 1 with byte 19 = 00h (Amiga LhA 1.22): not 20h, so no header"},
      {"amlev1.lzh", {}, {"+hello.txt"}, "level 1 with byte 19 = 02h: no header"},
      {"amlev2.lzh", {}, {"+hello.txt"}, "level 2 with byte 19 = 02h: no header"},
      {"amsfx.run", {" SFXUsage.txt", " gpl-2"}, {" gpl-2"},
       "a false \"-lh5g\" at 1118 in the extractor clears the first-header limit, so the decoy "
       "level-0 chain at 5596 is scanned like the payload at 6112"},
      {"exsfxa.exe", {}, {" gpl-2"}, "first header at 36352, past the first 3000 bytes"},
      {"exsfxu.exe", {}, {" gpl-2"}, "first header at 66532, past the first 3000 bytes"},
      {"jlh1dir.lzh", {" README.TXT", " ", " MANUAL.DOC", " ", " NOTE.TXT"},
       {" README.TXT", "+", "+MANUAL.DOC", "+", "+NOTE.TXT"},
       "level 1: the first extended header is the CRC (type 0), the directory comes second: no mark"},
      {"jlh1sj.lzh", {" ASCII.TXT", " " + kKanji, " " + kKana, " ", " ", " " + kNouryoku},
       {" ASCII.TXT", " " + kKanji, " " + kKana, "+", "+", "+" + kNouryoku},
       "level 1: the directory is the second extended header: no mark"},
      {"jlh2dir.lzh", {}, {" README.TXT", "+", "+MANUAL.DOC", "+", "+NOTE.TXT"},
       "level 2: the first extended header is the CRC, not the name: passed over"},
      {"jlh2sj.lzh", {}, {" ASCII.TXT", " " + kKanji, " " + kKana, "+", "+", "+" + kNouryoku},
       "level 2: the first extended header is the CRC, not the name: passed over"},
      {"lmh2sub.lzh", {}, {"+hello.txt", "+"}, "level 2: the first extended header is of type 46h: passed over"},
      {"lmsfx16.exe", {}, {" gpl-2"}, "first header at 14970, past the first 3000 bytes"},
      {"lmsfx32.exe", {}, {" gpl-2"}, "first header at 31744, past the first 3000 bytes"},
      {"loeas.lzh", {" hello.txt", " Apply-Ea.Cmd"}, {"+hello.txt", " hello.txt", " Apply-Ea.Cmd"},
       "the first member is level 1 with byte 19 = 00h: no header; the level-0 members are listed"},
      {"losfx.exe", {}, {" gpl-2.gz"}, "first header at 22961, past the first 3000 bytes"},
      {"moh1meta.lzh", {}, {" metadata.txt"}, "level 1 with byte 19 = 00h: no header"},
      {"moh2huge.lzh", {}, {" zero.bin"}, "level 2 with byte 19 = 00h: no header"},
      {"moh2meta.lzh", {}, {" metadata.txt"}, "level 2 with byte 19 = 00h: no header"},
      {"o2h3lfn.lzh", {}, {" Long Filename.txt"}, "level 3: no header this scanner knows"},
      {"o2h3lh5.lzh", {}, {" GPL-2"}, "level 3: no header this scanner knows"},
      {"o2h3sub.lzh", {}, {"+", "+", "+HELLO.TXT"}, "level 3: no header this scanner knows"},
      {"okh2lh0.lzh", {}, {" gpl-2.gz"}, "level 2: the first extended header is of type 50h: passed over"},
      {"okh2sub.lzh", {}, {"+", "+", "+hello.txt"}, "level 2: the first extended header is of type 50h: passed over"},
      {"pmcmt.pma", {}, {" HELLO.TXT"}, "method -pm2- is neither -lh nor -lz"},
      {"rgabs.lzh", {" absolute_path.txt"}, {"+absolute_path.txt"},
       "level 1: the directory is the third extended header: no mark"},
      {"rgbadtrm.lzh", {" \x1b]2;malicious\x07\n"}, {"+\x1b]2;malicious\x07\n"},
       "level 1: the directory is the third extended header: no mark (the name's control bytes are shown, not obeyed)"},
      {"rgdir.lzh", {" "}, {"+"}, "level 1: the directory is the third extended header: no mark"},
      {"rgdotdot.lzh", {" evil1.txt", " evil2.txt"}, {"+evil1.txt", "+evil2.txt"},
       "level 1: the directory is the third extended header: no mark"},
      {"trl2ext.lzh", {"+"}, {},
       "cut at 40 bytes inside a level-2 header, but after every field the scan reads (an empty "
       "name header and the type 2 of the next): listed; only the later extended headers are cut"},
      {"trmid.lzh", {" README.TXT", " "}, {" README.TXT", "+"},
       "level 1: the directory is the second extended header: no mark"},
      {"u3lh2.lzh", {}, {" LICENSE.MIT"}, "level 2: the first extended header is of type 46h: passed over"},
      {"u3lh3.lzh", {}, {" LICENSE.MIT"}, "level 2: the first extended header is of type 46h: passed over"},
      {"u3lhx.lzh", {}, {" GPL-2"}, "level 2: the first extended header is of type 46h: passed over"},
      {"uxh1sub.lzh", {" ", " ", " hello.txt"}, {"+", "+", "+hello.txt"},
       "level 1: the directory is the third extended header: no mark"},
      {"uxh1sym2.lzh", {" target"}, {"+target"}, "level 1: the directory is the third extended header: no mark"},
      {"uxh1sym3.lzh", {" path"}, {"+path"}, "level 1: the directory is the third extended header: no mark"},
      {"uxh2lh5.lzh", {}, {" gpl-2"}, "level 2: the first extended header is the CRC: passed over"},
      {"uxh2lh6.lzh", {}, {" gpl-2"}, "level 2: the first extended header is the CRC: passed over"},
      {"uxh2sub.lzh", {}, {"+", "+", "+hello.txt"}, "level 2: the first extended header is the CRC: passed over"},
      {"uxh2sym2.lzh", {}, {"+target"}, "level 2: the first extended header is the CRC: passed over"},
      {"xkh1sub.lzh", {"+HELLO.TXT"}, {"+", "+", "+HELLO.TXT"},
       "the two -lhd- entries are level 1 with byte 19 = 10h: no header"},
      {"xkh2sub.lzh", {"+HELLO.TXT"}, {"+", "+", "+HELLO.TXT"},
       "the two -lhd- entries are level 2 with byte 19 = 10h: no header"},
      {"xksfx.x", {}, {" GPL-2"}, "first header at 3422, past the first 3000 bytes"},
  };
  return table;
}

// The MANIFEST: archive name to its members in the finder's form.
std::map<std::string, Members> ReadManifest(const std::string& folder) {
  std::map<std::string, Members> manifest;
  std::ifstream in(folder + "/MANIFEST.tsv");
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    std::vector<std::string> columns;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) columns.push_back(field);
    if (columns.size() < 12) columns.resize(12);
    Members members;
    for (const std::string& raw : SplitRawPaths(columns[11])) members.push_back(InFinderForm(raw));
    manifest[columns[0]] = members;
  }
  return manifest;
}

// What `venko -O -L *.*` lists on drive A: archive (lower case) to its member lines.
std::map<std::string, Members> ListWithFinder(const std::string& folder, int* status) {
  ScriptMachine machine({{0, DriveKind::kSasi, folder}}, folder, {"-O", "-L", "*.*"});
  *status = RunFinder(machine, InstalledBlock());
  std::map<std::string, Members> listed;
  std::string archive;
  bool inList = false;
  for (const std::string& line : machine.Lines()) {
    if (line.rfind("A:\\", 0) == 0) {
      archive = line.substr(3);
      for (char& c : archive) c = sjis::LowerAscii(c);
      listed[archive];
      inList = false;
    } else if (line == " -----------------") {
      inList = !inList;
    } else if (inList) {
      // Rows are trimmed: a member without a name is "" or " +".
      listed[archive].push_back((line.size() > 1 && line[1] == '+' ? "+" : " ") + (line.size() > 4 ? line.substr(4) : ""));
    }
  }
  return listed;
}

TEST(LzhCorpus, FinderListsWhatItsScannerFindsInEveryArchive) {
  std::string folder = CorpusFolder();
  // A checkout without the corpus beside it cannot run this test; it says so loudly rather
  // than failing every other test's run. Where the corpus lies, the test runs in full.
  if (!std::filesystem::is_regular_file(folder + "/MANIFEST.tsv")) {
    GTEST_SKIP() << "The LZH corpus is missing at " << folder
                 << ": it belongs beside the source tree (../shared/lzh-corpus) or where VENKO_LZH_CORPUS says";
  }
  std::map<std::string, Members> manifest = ReadManifest(folder);
  ASSERT_EQ(manifest.size(), 120u);
  int status = -1;
  std::map<std::string, Members> listed = ListWithFinder(folder, &status);
  EXPECT_EQ(status, 0);

  std::map<std::string, const Disagreement*> disagreements;
  for (const Disagreement& d : Disagreements()) disagreements[d.archive] = &d;
  for (const auto& [archive, members] : manifest) {
    ASSERT_TRUE(listed.count(archive)) << archive << " was not reported";
    auto d = disagreements.find(archive);
    if (d == disagreements.end()) {
      EXPECT_EQ(listed[archive], members) << archive;
    } else {
      // The table is kept honest both ways: it says what the MANIFEST says, and the finder
      // does give something else.
      EXPECT_EQ(listed[archive], d->second->finderGives) << archive << ": " << d->second->why;
      EXPECT_EQ(members, d->second->manifestSays) << archive << ": the table misquotes the MANIFEST";
      EXPECT_NE(members, d->second->finderGives) << archive << ": no disagreement";
    }
  }
  for (const Disagreement& d : Disagreements()) EXPECT_TRUE(manifest.count(d.archive)) << d.archive;
}

}  // namespace
}  // namespace venko::testing
