// The heads of small files read ahead for the archive search: used only while the entry is
// still the very file they were read from, never for files the selector rejects, within the
// window's bounds, and nothing left open when the DOS view goes in the middle of a folder.
#include "dos_view/head_read_ahead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "dos_view/posix_dos_files.h"
#include "finder/installed_block.h"
#include "finder/run_driver.h"
#include "script/script_machine.h"
#include "support/lzh_builder.h"
#include "support/open_descriptors.h"
#include "support/temp_tree.h"

namespace venko {
namespace {

using testing::Level0;
using testing::LzhArchive;
using testing::TempTree;

using testing::OpenDescriptors;

// Selects the names that end in ".LZH", as a walk for "*.LZH" does.
class LzhNames final : public DetailsSelector {
 public:
  bool Selects(const char* visibleName) const override {
    const std::string name(visibleName);
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".LZH") == 0;
  }
};

constexpr std::uint32_t kHeadSize = 16384;

std::string Bytes(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i % 61);
  return bytes;
}

// What a search sees of an entry through OpenFound and the handle it gives.
struct Seen {
  int status = -1;
  std::string bytes;       // read through the handle, in pieces and past the end
  std::uint64_t size = 0;  // the record's details
  int date = 0;
  int time = 0;
  bool operator==(const Seen&) const = default;
};

Seen OpenAndRead(PosixDosFiles& dos, FindRecord& record, bool* fromHead = nullptr) {
  Seen seen;
  int handle = -1;
  seen.status = dos.OpenFound(record, &handle);
  if (fromHead) *fromHead = seen.status == kDosOk && dos.Handles().ServedFromHead(handle);
  if (seen.status != kDosOk) return seen;
  seen.size = dos.TrueSize(record);
  seen.date = record.date;
  seen.time = record.time;
  char piece[700];
  std::uint32_t done = 0;
  for (std::uint32_t at = 0; dos.ReadAt(handle, at, piece, sizeof piece, &done) == kDosOk && done > 0; at += done) {
    seen.bytes.append(piece, done);
  }
  std::uint64_t size = 0;
  EXPECT_EQ(dos.GetFileSize(handle, &size), kDosOk);
  EXPECT_EQ(size, seen.bytes.size());
  EXPECT_EQ(dos.Close(handle), kDosOk);
  return seen;
}

class HeadReadAheadTest : public ::testing::Test {
 protected:
  // A DOS view that reads heads ahead (unless `heads` is false), of files however new; heads
  // serve unchecked when they are taken less than `freshFor` after their reading began.
  std::unique_ptr<PosixDosFiles> Dos(bool heads = true, std::chrono::nanoseconds freshFor = {}) {
    auto dos = std::make_unique<PosixDosFiles>(std::vector<DriveMount>{{0, DriveKind::kSasi, tree.Root()}},
                                               tree.Root(), 2);
    dos->Searches().SetHeadsSettledAfter(-1);
    dos->Searches().SetHeadsFreshFor(freshFor);
    dos->Searches().SetFilesBeforeHeads(0);
    dos->SelectDetailsAhead(std::make_shared<LzhNames>());
    if (heads) dos->ReadHeadsAhead(kHeadSize);
    return dos;
  }
  // Starts the file pass of the root and waits until the workers have read what they may.
  static int StartAndSettle(PosixDosFiles& dos, FindRecord& record) {
    int first = dos.FindFirst("A:\\*.*", 0x27, record);
    if (HeadReadAhead* heads = dos.Searches().Heads()) heads->Settle();
    return first;
  }

  TempTree tree;
};

TEST_F(HeadReadAheadTest, AnUnchangedSmallFileIsServedFromItsHead) {
  for (int i = 0; i < 8; ++i) tree.Write("c" + std::to_string(i) + ".lzh", Bytes(100 + 1500 * i, 'a' + i));
  tree.Write("big.lzh", Bytes(kHeadSize, 'B'));
  tree.Write("edge.lzh", Bytes(kHeadSize - 1, 'E'));
  tree.Write("empty.lzh", "");
  tree.Write("skip.txt", Bytes(300, 'S'));
  tree.Folder("sub.lzh");
  auto dos = Dos();
  FindRecord r{};
  ASSERT_EQ(StartAndSettle(*dos, r), kDosOk);
  // The selected regular files below the head size, and the larger one kept open; no other.
  EXPECT_EQ(dos->Searches().Heads()->HeldFiles(), 11u);

  std::map<std::string, bool> fromHead;
  for (int e = kDosOk; e == kDosOk; e = dos->FindNext(r)) {
    const std::string name = r.name;
    bool head = false;
    const Seen seen = OpenAndRead(*dos, r, &head);
    fromHead[name] = head;
    ASSERT_EQ(seen.status, kDosOk) << name;
    std::string host = name;
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(seen.bytes, tree.Read(host)) << name;
    EXPECT_EQ(seen.size, seen.bytes.size()) << name;
  }
  EXPECT_EQ(fromHead, (std::map<std::string, bool>{{"BIG.LZH", false},
                                                   {"C0.LZH", true},
                                                   {"C1.LZH", true},
                                                   {"C2.LZH", true},
                                                   {"C3.LZH", true},
                                                   {"C4.LZH", true},
                                                   {"C5.LZH", true},
                                                   {"C6.LZH", true},
                                                   {"C7.LZH", true},
                                                   {"EDGE.LZH", true},
                                                   {"EMPTY.LZH", true},
                                                   {"SKIP.TXT", false}}));
  // The details are those of the file as it is: the same as LoadDetails gives.
  FindRecord viaHead{}, loaded{};
  ASSERT_EQ(StartAndSettle(*dos, viaHead), kDosOk);
  ASSERT_EQ(std::string(viaHead.name), "BIG.LZH");
  ASSERT_EQ(dos->FindNext(viaHead), kDosOk);
  bool head = false;
  OpenAndRead(*dos, viaHead, &head);
  EXPECT_TRUE(head);
  ASSERT_EQ(dos->FindFirst("A:\\C0.LZH", 0x27, loaded), kDosOk);
  ASSERT_EQ(dos->LoadDetails(loaded), kDosOk);
  auto details = [](const FindRecord& f) {
    return std::tuple<int, int, std::uint32_t, int>{f.date, f.time, f.size, f.attribute};
  };
  EXPECT_EQ(details(viaHead), details(loaded));
}

// Whatever happened to a file after its head was read, the search sees what it sees without
// heads: the head of a changed file is not used.
TEST_F(HeadReadAheadTest, AFileChangedAfterItsHeadWasReadIsTakenAsItIsNow) {
  const std::vector<std::string> names = {"appended", "fifo", "folder", "gone",  "linked",
                                          "replaced", "rewrite", "same", "shorter", "unreadab"};
  for (const std::string& name : names) tree.Write(name + ".lzh", Bytes(2000, name[0]));
  tree.Write("large.lzh", Bytes(kHeadSize + 3000, 'L'));  // kept open, and then rewritten
  // Both list the folder before the changes; only the first reads heads.
  auto withHeads = Dos();
  auto without = Dos(false);
  FindRecord r{}, plain{};
  ASSERT_EQ(StartAndSettle(*withHeads, r), kDosOk);
  ASSERT_EQ(without->FindFirst("A:\\*.*", 0x27, plain), kDosOk);
  ASSERT_EQ(withHeads->Searches().Heads()->HeldFiles(), names.size() + 1);
  ASSERT_EQ(without->Searches().Heads(), nullptr);

  auto path = [&](const std::string& name) { return tree.Path(name + ".lzh"); };
  ASSERT_EQ(truncate(path("appended").c_str(), 2500), 0);
  ASSERT_EQ(unlink(path("fifo").c_str()), 0);
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(unlink(path("folder").c_str()), 0);
  ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
  ASSERT_EQ(unlink(path("gone").c_str()), 0);
  ASSERT_EQ(unlink(path("linked").c_str()), 0);
  ASSERT_EQ(symlink("same.lzh", path("linked").c_str()), 0);
  tree.Write("new.tmp", Bytes(2000, 'N'));
  ASSERT_EQ(rename(tree.Path("new.tmp").c_str(), path("replaced").c_str()), 0);
  // The same size, other bytes, and another time stamp.
  {
    const int fd = open(path("rewrite").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "XYZ", 3, 100), 3);
    close(fd);
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path("rewrite").c_str(), times, 0), 0);
  }
  ASSERT_EQ(truncate(path("shorter").c_str(), 700), 0);
  tree.Write("large.lzh", Bytes(kHeadSize + 3000, 'M'), 1000000000);
  ASSERT_EQ(chmod(path("unreadab").c_str(), 0), 0);

  std::map<std::string, bool> fromHead;
  std::map<std::string, int> status;
  int e = kDosOk, plainE = kDosOk;
  for (; e == kDosOk && plainE == kDosOk; e = withHeads->FindNext(r), plainE = without->FindNext(plain)) {
    ASSERT_EQ(std::string(r.name), std::string(plain.name));
    bool head = false;
    const Seen seen = OpenAndRead(*withHeads, r, &head);
    EXPECT_EQ(seen, OpenAndRead(*without, plain)) << r.name;
    fromHead[r.name] = head;
    status[r.name] = seen.status;
  }
  EXPECT_EQ(e, plainE);
  EXPECT_EQ(status.size(), names.size() + 1);
  EXPECT_EQ(status["GONE.LZH"], kDosFileNotFound);
  EXPECT_EQ(status["FIFO.LZH"], kDosFileNotFound);
  EXPECT_EQ(status["LINKED.LZH"], kDosAccessDenied);  // a link goes the usual way
  EXPECT_TRUE(fromHead["SAME.LZH"]);
  for (const char* changed : {"APPENDED.LZH", "REPLACED.LZH", "REWRITE.LZH", "SHORTER.LZH"}) {
    EXPECT_FALSE(fromHead[changed]) << changed;
  }
}

// The workers start on a folder only at the search's fourth file opened, with the entry after
// it; a folder with fewer files is read by the search alone.
TEST_F(HeadReadAheadTest, AFolderIsReadAheadOnlyOnceItsSearchOpenedAFewFiles) {
  for (int files : {3, 4, 12}) {
    SCOPED_TRACE(files);
    TempTree folder;
    for (int i = 0; i < files; ++i) folder.Write("c" + std::to_string(10 + i) + ".lzh", Bytes(300 + i, 'c'));
    PosixDosFiles dos({{0, DriveKind::kSasi, folder.Root()}}, folder.Root(), 2);
    dos.Searches().SetHeadsSettledAfter(-1);
    dos.SelectDetailsAhead(std::make_shared<LzhNames>());
    dos.ReadHeadsAhead(kHeadSize);
    ASSERT_EQ(SearchTable::kFilesBeforeHeads, 4u);
    FindRecord r{};
    ASSERT_EQ(dos.FindFirst("A:\\*.*", 0x27, r), kDosOk);
    HeadReadAhead& heads = *dos.Searches().Heads();
    std::vector<bool> fromHead;
    for (int e = kDosOk, i = 0; e == kDosOk; e = dos.FindNext(r), ++i) {
      heads.Settle();
      EXPECT_EQ(heads.HeldFiles(), i < 4 ? 0u : static_cast<std::size_t>(files - i)) << i;
      bool head = false;
      EXPECT_EQ(OpenAndRead(dos, r, &head).bytes, Bytes(300 + i, 'c')) << i;
      fromHead.push_back(head);
    }
    ASSERT_EQ(fromHead.size(), static_cast<std::size_t>(files));
    for (int i = 0; i < files; ++i) EXPECT_EQ(fromHead[i], i >= 4) << i;
  }
}

// A head taken within its fresh time is the file as it was read, details and bytes, and is
// not checked against the entry: a change made after the reading does not show.
TEST_F(HeadReadAheadTest, AHeadTakenWhileFreshServesAsItWasRead) {
  tree.Write("a.lzh", Bytes(2000, 'a'), 946728000);
  tree.Write("b.lzh", Bytes(2000, 'b'), 946728000);
  auto dos = Dos(true, std::chrono::hours(1));
  FindRecord r{};
  ASSERT_EQ(StartAndSettle(*dos, r), kDosOk);
  ASSERT_EQ(dos->Searches().Heads()->HeldFiles(), 2u);
  tree.Write("a.lzh", Bytes(2500, 'x'), 978307200);
  ASSERT_EQ(unlink(tree.Path("b.lzh").c_str()), 0);
  for (char seed : {'a', 'b'}) {
    bool head = false;
    const Seen seen = OpenAndRead(*dos, r, &head);
    EXPECT_TRUE(head) << seed;
    EXPECT_EQ(seen.bytes, Bytes(2000, seed));
    EXPECT_EQ(seen.size, 2000u);
    EXPECT_EQ(seen.date, (2000 - 1980) << 9 | 1 << 5 | 1) << seed;  // 2000-01-01, as read
    dos->FindNext(r);
  }
}

TEST_F(HeadReadAheadTest, TheWindowBoundsTheFilesAndBytesReadAhead) {
  // Many small files: the window's count is the bound; larger ones: its bytes.
  for (int i = 0; i < 300; ++i) tree.Write("a" + std::to_string(1000 + i) + ".lzh", Bytes(100, 'a'));
  for (int i = 0; i < 200; ++i) tree.Write("b" + std::to_string(1000 + i) + ".lzh", Bytes(12000, 'b'));
  auto dos = Dos();
  FindRecord r{};
  ASSERT_EQ(StartAndSettle(*dos, r), kDosOk);
  HeadReadAhead& heads = *dos->Searches().Heads();
  EXPECT_EQ(heads.HeldFiles(), HeadReadAhead::kWindowFiles);
  EXPECT_EQ(heads.HeldBytes(), HeadReadAhead::kWindowFiles * 100);

  // Taking the entry at 290 passes the ones before by; the window fills up again from there,
  // now with the larger files, up to its bytes.
  for (int i = 0; i < 290; ++i) ASSERT_EQ(dos->FindNext(r), kDosOk);
  bool head = false;
  EXPECT_EQ(OpenAndRead(*dos, r, &head).bytes, Bytes(100, 'a'));
  EXPECT_FALSE(head);  // never read: it was beyond the window
  heads.Settle();
  EXPECT_LE(heads.HeldBytes(), HeadReadAhead::kWindowBytes);
  EXPECT_GT(heads.HeldBytes() + 12000 + kHeadSize, HeadReadAhead::kWindowBytes);
  EXPECT_LT(heads.HeldFiles(), HeadReadAhead::kWindowFiles);
  ASSERT_EQ(dos->FindNext(r), kDosOk);
  EXPECT_EQ(OpenAndRead(*dos, r, &head).bytes, Bytes(100, 'a'));
  EXPECT_TRUE(head);
}

// Files of the head size or more are kept open in their heads, a few at a time: the workers
// go on only as the search takes them, and every one reads whole.
TEST_F(HeadReadAheadTest, FewLargerFilesAreKeptOpen) {
  for (int i = 0; i < 10; ++i) tree.Write("l" + std::to_string(i) + ".lzh", Bytes(kHeadSize + 100 * i, 'l'));
  const int before = OpenDescriptors();
  {
    auto dos = Dos();
    FindRecord r{};
    ASSERT_EQ(StartAndSettle(*dos, r), kDosOk);
    const std::size_t held = dos->Searches().Heads()->HeldFiles();
    EXPECT_GE(held, static_cast<std::size_t>(HeadReadAhead::kHeldDescriptors));
    EXPECT_LE(held, static_cast<std::size_t>(HeadReadAhead::kHeldDescriptors) + 2);  // one more per worker
    EXPECT_LT(held, 10u);
    int files = 0;
    for (int e = kDosOk; e == kDosOk; e = dos->FindNext(r), ++files) {
      EXPECT_EQ(OpenAndRead(*dos, r).bytes, Bytes(kHeadSize + 100 * files, 'l')) << files;
    }
    EXPECT_EQ(files, 10);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(HeadReadAheadTest, OnlyARunThatAsksReadsHeads) {
  tree.Write("a.lzh", Bytes(100, 'a'));
  auto dos = Dos(false);
  FindRecord r{};
  ASSERT_EQ(StartAndSettle(*dos, r), kDosOk);
  EXPECT_EQ(dos->Searches().Heads(), nullptr);
  bool head = true;
  EXPECT_EQ(OpenAndRead(*dos, r, &head).status, kDosOk);
  EXPECT_FALSE(head);
  dos->ReadHeadsAhead(kHeadSize);
  EXPECT_NE(dos->Searches().Heads(), nullptr);
  dos->ReadHeadsAhead(0);  // the next run does not ask
  EXPECT_EQ(dos->Searches().Heads(), nullptr);
  // A file changed a moment before its head was read serves only while the head is fresh:
  // its time stamps might not tell a later change.
  auto settled = std::make_unique<PosixDosFiles>(std::vector<DriveMount>{{0, DriveKind::kSasi, tree.Root()}},
                                                 tree.Root(), 2);
  settled->Searches().SetFilesBeforeHeads(0);
  settled->Searches().SetHeadsFreshFor({});
  settled->SelectDetailsAhead(std::make_shared<LzhNames>());
  settled->ReadHeadsAhead(kHeadSize);
  ASSERT_EQ(StartAndSettle(*settled, r), kDosOk);
  EXPECT_EQ(settled->Searches().Heads()->HeldFiles(), 1u);
  EXPECT_EQ(OpenAndRead(*settled, r, &head).bytes, Bytes(100, 'a'));
  EXPECT_FALSE(head);
  auto fresh = std::make_unique<PosixDosFiles>(std::vector<DriveMount>{{0, DriveKind::kSasi, tree.Root()}},
                                               tree.Root(), 2);
  fresh->Searches().SetFilesBeforeHeads(0);
  fresh->Searches().SetHeadsFreshFor(std::chrono::hours(1));
  fresh->SelectDetailsAhead(std::make_shared<LzhNames>());
  fresh->ReadHeadsAhead(kHeadSize);
  ASSERT_EQ(StartAndSettle(*fresh, r), kDosOk);
  EXPECT_EQ(OpenAndRead(*fresh, r, &head).bytes, Bytes(100, 'a'));
  EXPECT_TRUE(head);
}

TEST_F(HeadReadAheadTest, DestructionInTheMiddleOfAFolderLeavesNoDescriptor) {
  for (int i = 0; i < 400; ++i) tree.Write("c" + std::to_string(1000 + i) + ".lzh", Bytes(900, 'c'));
  const int before = OpenDescriptors();
  for (int round = 0; round < 20; ++round) {
    auto dos = Dos();
    FindRecord r{};
    ASSERT_EQ(dos->FindFirst("A:\\*.*", 0x27, r), kDosOk);
    for (int i = 0; i < round * 7; ++i) ASSERT_EQ(dos->FindNext(r), kDosOk);
    int handle = -1;
    ASSERT_EQ(dos->OpenFound(r, &handle), kDosOk);  // left open, from a head or not
    // A second folder's pass replaces the first while the workers read.
    if (round % 2) {
      FindRecord other{};
      dos->FindFirst("A:\\C1*.*", 0x27, other);
    }
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// A whole archive search: an archive changed after its head was read (the change is made
// while the search is at the archive before it) is listed as the search lists it without
// heads, line for line.
TEST(HeadReadAheadRun, AnArchiveChangedAfterItsHeadWasReadIsListedAsWithoutHeads) {
  const std::string before = LzhArchive({Level0("B.C"), Level0("B2.C")});
  const std::string other = LzhArchive({Level0("OTHER.C"), Level0("MORE.C")});
  using Change = std::function<void(TempTree&)>;
  const std::pair<const char*, Change> cases[] = {
      {"unchanged", [](TempTree&) {}},
      {"removed", [](TempTree& t) { ASSERT_EQ(unlink(t.Path("B.LZH").c_str()), 0); }},
      {"replaced", [&](TempTree& t) {
         t.Write("NEW.TMP", other, 946728000);
         ASSERT_EQ(rename(t.Path("NEW.TMP").c_str(), t.Path("B.LZH").c_str()), 0);
       }},
      {"grown", [&](TempTree& t) { t.Write("B.LZH", before + LzhArchive({Level0("GROWN.C")}), 946728000); }},
      {"truncated", [&](TempTree& t) { ASSERT_EQ(truncate(t.Path("B.LZH").c_str(), before.size() / 2 + 3), 0); }},
      {"rewritten", [&](TempTree& t) {
         std::string same = before;
         same[same.find("B2.C")] = 'X';
         t.Write("B.LZH", same, 946728060);
       }},
      {"unreadable", [](TempTree& t) { ASSERT_EQ(chmod(t.Path("B.LZH").c_str(), 0), 0); }},
      {"a FIFO", [](TempTree& t) {
         ASSERT_EQ(unlink(t.Path("B.LZH").c_str()), 0);
         ASSERT_EQ(mkfifo(t.Path("B.LZH").c_str(), 0644), 0);
       }},
  };
  for (const auto& [what, change] : cases) {
    std::vector<std::string> lines[2];
    for (bool heads : {false, true}) {
      TempTree tree;
      tree.Write("A.LZH", LzhArchive({Level0("A.C")}), 946728000);
      tree.Write("B.LZH", before, 946728000);
      tree.Write("C.LZH", LzhArchive({Level0("C.C")}), 946728000);
      ScriptMachine machine({{0, DriveKind::kSasi, tree.Root()}}, tree.Root(), {"-L*.C", "*.LZH"});
      machine.Files().Searches().SetHeadsSettledAfter(-1);
      machine.Files().Searches().SetHeadsFreshFor({});
      machine.Files().Searches().SetFilesBeforeHeads(0);
      if (!heads) machine.Files().SetReadAheadThreads(0);
      bool changed = false;
      machine.OnKeyPoll([&](ScriptMachine& m, int) {
        if (changed || m.Screen().RowText(m.Screen().CursorRow() - 1).rfind("A:\\A.LZH", 0) != 0) return;
        if (HeadReadAhead* read = m.Files().Searches().Heads()) {
          read->Settle();
          EXPECT_EQ(read->HeldFiles(), 2u) << what;  // B.LZH and C.LZH
        }
        EXPECT_EQ(m.Files().Searches().Heads() != nullptr, heads) << what;
        change(tree);
        changed = true;
      });
      EXPECT_EQ(RunFinder(machine, InstalledBlock()), 0) << what;
      EXPECT_TRUE(changed) << what;
      lines[heads] = machine.Lines();
    }
    EXPECT_EQ(lines[true], lines[false]) << what;
  }
}

}  // namespace
}  // namespace venko
