// Folder listings read ahead of a walk: the same walk with and without worker threads, the
// program's own changes seen, destruction in the middle of a walk, and the bounds held.
#include "dos_view/listing_read_ahead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "finder/installed_block.h"
#include "finder/run_driver.h"
#include "dos_view/folder_listing.h"
#include "dos_view/posix_dos_files.h"
#include "support/open_descriptors.h"
#include "script/script_machine.h"
#include "support/temp_tree.h"

namespace venko {
namespace {

using testing::TempTree;

using testing::OpenDescriptors;

// A tree of 8 x 7 x 6 folders below the root, each with a file of a long name (an alias),
// a hidden folder here and there, and a few files of 8.3 names.
void MakeTree(TempTree& tree) {
  for (int a = 0; a < 8; ++a) {
    std::string pa = "dir " + std::to_string(a);
    tree.File(pa + "/readme of folder " + std::to_string(a) + ".text", 10 + a);
    if (a % 3 == 0) tree.File(pa + "/.hidden/INSIDE.C", 1);
    for (int b = 0; b < 7; ++b) {
      std::string pb = pa + "/SUB" + std::to_string(b);
      tree.File(pb + "/MAIN.C", 100 + b);
      for (int c = 0; c < 6; ++c) {
        std::string pc = pb + "/leaf_folder_" + std::to_string(c);
        tree.File(pc + "/x" + std::to_string(c) + ".c", 1000 + c);
        tree.File(pc + "/Another Long Name.c", 7);
      }
    }
  }
}

// What a walk is told, in order: a line per entry of the file pass (with its details) and
// per folder entered. `entering` is called before each folder's searches.
using Entering = std::function<void(const std::string& dir)>;

void Walk(PosixDosFiles& dos, const std::string& dir, std::vector<std::string>& seen, const Entering& entering) {
  if (entering) entering(dir);
  dos.WalkThrough(dir.c_str());
  FindRecord r{};
  std::string files = dir + "*.*";
  for (int e = dos.FindFirst(files.c_str(), 0x27, r); e == kDosOk; e = dos.FindNext(r)) {
    dos.LoadDetails(r);
    seen.push_back(dir + r.name + " " + std::to_string(r.attribute) + " " + std::to_string(r.size));
  }
  for (int e = dos.FindFirst(files.c_str(), 0x10, r); e == kDosOk; e = dos.FindNext(r)) {
    if ((r.attribute & kAttrDirectory) && r.name[0] != '.') {
      seen.push_back(dir + r.name + "\\");
      Walk(dos, dir + r.name + "\\", seen, entering);
    }
  }
}

class ReadAheadTest : public ::testing::Test {
 protected:
  ReadAheadTest() { MakeTree(tree); }

  std::unique_ptr<PosixDosFiles> Dos(int threads) {
    auto dos = std::make_unique<PosixDosFiles>(std::vector<DriveMount>{{0, DriveKind::kSasi, tree.Root()}},
                                               tree.Root(), DefaultReadAheadThreads(), std::vector<std::string>{});
    dos->SetReadAheadThreads(threads);
    return dos;
  }

  std::vector<std::string> WalkAll(int threads, const Entering& entering = {}) {
    auto dos = Dos(threads);
    std::vector<std::string> seen;
    Walk(*dos, "A:\\", seen, entering);
    return seen;
  }

  TempTree tree;
};

TEST_F(ReadAheadTest, AWalkSeesTheSameWithAndWithoutWorkers) {
  std::vector<std::string> alone = WalkAll(0);
  ASSERT_EQ(alone.size(), 8u * (1 + 1 + 7 * (1 + 1 + 6 * 3)));
  EXPECT_EQ(WalkAll(1), alone);
  EXPECT_EQ(WalkAll(4), alone);
}

TEST_F(ReadAheadTest, TheFinderPrintsTheSameWithAndWithoutWorkers) {
  auto run = [&](bool workers) {
    ScriptMachine machine({{0, DriveKind::kSasi, tree.Root()}}, tree.Root(), {"*.C"});
    if (!workers) machine.Files().SetReadAheadThreads(0);
    EXPECT_EQ(RunFinder(machine, InstalledBlock()), 0);
    return machine.Lines();
  };
  std::vector<std::string> alone = run(false);
  EXPECT_GT(alone.size(), 8u * 7 * 6 * 2);
  EXPECT_EQ(run(true), alone);
}

TEST_F(ReadAheadTest, TheProgramsOwnChangesDuringAWalkAreSeen) {
  // Entering the first folder, once the folders after it are read ahead, the walk creates a
  // file in it and gives the name of one folder read ahead to another one.
  std::unique_ptr<PosixDosFiles> dos = Dos(4);
  bool changed = false;
  std::vector<std::string> seen;
  Walk(*dos, "A:\\", seen, [&](const std::string& dir) {
    if (changed || dir != "A:\\DIR0~1\\") return;
    changed = true;
    dos->Drives().Cache().SettleReadAhead();
    int handle;
    ASSERT_EQ(dos->Create("A:\\DIR0~1\\NEW.C", 0, &handle), kDosOk);
    dos->Close(handle);
    ASSERT_EQ(dos->Rename("A:\\DIR0~1\\SUB1", "A:\\DIR0~1\\ZED1"), kDosOk);
    ASSERT_EQ(dos->Rename("A:\\DIR0~1\\SUB2", "A:\\DIR0~1\\SUB1"), kDosOk);
  });
  ASSERT_TRUE(changed);
  auto has = [&](const std::string& line) { return std::find(seen.begin(), seen.end(), line) != seen.end(); };
  EXPECT_TRUE(has("A:\\DIR0~1\\NEW.C 32 0"));
  EXPECT_TRUE(has("A:\\DIR0~1\\ZED1\\MAIN.C 32 101"));
  EXPECT_TRUE(has("A:\\DIR0~1\\SUB1\\MAIN.C 32 102"));
  EXPECT_FALSE(has("A:\\DIR0~1\\SUB1\\MAIN.C 32 101"));
  EXPECT_FALSE(has("A:\\DIR0~1\\SUB2\\"));
}

// Every file selected: the details come with the listings. A file the program rewrites in
// the middle of a folder's file pass is shown with its new size, not the one read ahead.
TEST_F(ReadAheadTest, DetailsReadAheadGiveWayToTheProgramsOwnChanges) {
  struct Everything final : DetailsSelector {
    bool Selects(const char*) const override { return true; }
  };
  std::unique_ptr<PosixDosFiles> dos = Dos(4);
  dos->SelectDetailsAhead(std::make_shared<Everything>());
  dos->WalkThrough("A:\\");
  FindRecord folder{};
  ASSERT_EQ(dos->FindFirst("A:\\DIR0~1\\SUB0\\*.*", 0x10, folder), kDosOk);
  dos->WalkThrough("A:\\DIR0~1\\SUB0\\");
  dos->Drives().Cache().SettleReadAhead();
  FindRecord r{};
  std::vector<std::string> seen;
  for (int e = dos->FindFirst("A:\\DIR0~1\\SUB0\\LEAF_F~1\\*.*", 0x27, r); e == kDosOk; e = dos->FindNext(r)) {
    if (seen.empty()) {
      // Before the second file is given: the program rewrites it with 5 bytes.
      int handle;
      ASSERT_EQ(dos->Create("A:\\DIR0~1\\SUB0\\LEAF_F~1\\X0.C", 0, &handle), kDosOk);
      std::uint32_t done = 0;
      ASSERT_EQ(dos->Write(handle, "12345", 5, &done), kDosOk);
      dos->Close(handle);
    }
    ASSERT_EQ(dos->LoadDetails(r), kDosOk);
    seen.push_back(std::string(r.name) + " " + std::to_string(dos->TrueSize(r)));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"ANOTHE~1.C 7", "X0.C 5"}));
}

TEST_F(ReadAheadTest, ChangesOutsideAreSeenOnceListingsAreForgotten) {
  std::unique_ptr<PosixDosFiles> dos = Dos(4);
  bool changed = false;
  std::vector<std::string> seen;
  Walk(*dos, "A:\\", seen, [&](const std::string& dir) {
    if (changed || dir != "A:\\DIR0~1\\") return;
    changed = true;
    dos->Drives().Cache().SettleReadAhead();
    tree.File("dir 0/SUB2/OUTSIDE.C", 3);  // as a child program would
    dos->ForgetListings();
  });
  EXPECT_NE(std::find(seen.begin(), seen.end(), "A:\\DIR0~1\\SUB2\\OUTSIDE.C 32 3"), seen.end());
}

TEST_F(ReadAheadTest, DestroyedInTheMiddleOfAWalkItLeavesNoDescriptor) {
  const int before = OpenDescriptors();
  {
    std::unique_ptr<PosixDosFiles> dos = Dos(4);
    FindRecord files{}, folders{};
    dos->WalkThrough("A:\\");  // the walk starts
    ASSERT_EQ(dos->FindFirst("A:\\*.*", 0x10, folders), kDosOk);
    ASSERT_EQ(dos->FindFirst("A:\\DIR0~1\\*.*", 0x27, files), kDosOk);
    EXPECT_GT(dos->Drives().Cache().ReadAheadDescriptors(), 0u);
  }  // workers may still be reading
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(ReadAheadTest, DescriptorsStayWithinTheBounds) {
  // Deep and wide: 4 levels of 5 folders below 30 folders at the top.
  TempTree wide;
  for (int a = 0; a < 30; ++a) {
    for (int b = 0; b < 5; ++b) {
      for (int c = 0; c < 5; ++c) wide.Folder("T" + std::to_string(a) + "/B" + std::to_string(b) + "/C" + std::to_string(c) + "/D/E");
    }
  }
  PosixDosFiles dos({{0, DriveKind::kSasi, wide.Root()}}, wide.Root(), {});
  dos.SetReadAheadThreads(4);
  const int before = OpenDescriptors();
  int most = 0;
  std::size_t heldMost = 0;
  std::vector<std::string> seen;
  Walk(dos, "A:\\", seen, [&](const std::string&) {
    dos.Drives().Cache().SettleReadAhead();
    most = std::max(most, OpenDescriptors() - before);
    heldMost = std::max(heldMost, dos.Drives().Cache().ReadAheadDescriptors());
  });
  EXPECT_EQ(seen.size(), 30u * (1 + 5 * (1 + 5 * 3)));
  EXPECT_LE(heldMost, ListingReadAhead::kMaxDescriptors);
  EXPECT_GT(heldMost, 8u);  // it did read ahead
  EXPECT_LE(most, 100);
}

TEST_F(ReadAheadTest, AWholeWalkLeavesNoDescriptorOnceDone) {
  // Long enough for the cache to close batches of idle descriptors while workers read ahead.
  const int before = OpenDescriptors();
  {
    std::unique_ptr<PosixDosFiles> dos = Dos(4);
    std::vector<std::string> seen;
    Walk(*dos, "A:\\", seen, nullptr);
    EXPECT_GT(seen.size(), 8u * 7 * 6);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// A tree of several thousand folders, the finder's output with the listings and the details
// of the files it reports read ahead, and without any worker: the same, line for line, for
// patterns that select everything, some files and all but some, and for a size filter.
TEST(ReadAheadDetails, ThousandsOfFoldersPrintTheSameWithDetailsReadAhead) {
  TempTree tree;
  for (int a = 0; a < 12; ++a) {
    for (int b = 0; b < 12; ++b) {
      for (int c = 0; c < 20; ++c) {
        const std::string folder =
            "f" + std::to_string(a) + "/SUB" + std::to_string(b) + "/leaf folder " + std::to_string(c) + "/";
        const std::time_t when = testing::UtcTime(1990 + a, 1 + b, 1 + c, a, b * 4, c * 2);
        tree.File(folder + "X" + std::to_string(c) + ".C", static_cast<std::size_t>(a * b + c), when);
        tree.File(folder + "long name " + std::to_string(c) + ".txt", 3, when + 86400);
        if ((a + b + c) % 7 == 0) {
          ASSERT_EQ(chmod(tree.Path(folder + "X" + std::to_string(c) + ".C").c_str(), 0444), 0);
        }
      }
    }
  }
  const std::vector<std::vector<std::string>> commands = {
      {"*.*"}, {"*.C"}, {"-O", "~*.C"}, {"-S10-20", "*.*"}, {"*.TXT", "X1*.*"}};
  for (const auto& words : commands) {
    SCOPED_TRACE(words.back());
    auto run = [&](bool workers) {
      ScriptMachine machine({{0, DriveKind::kSasi, tree.Root()}}, tree.Root(), words);
      machine.Files().SetReadAheadThreads(workers ? 4 : 0);
      EXPECT_EQ(RunFinder(machine, InstalledBlock()), 0);
      return machine.Lines();
    };
    const std::vector<std::string> alone = run(false);
    EXPECT_GT(alone.size(), 100u);
    EXPECT_EQ(run(true), alone);
  }
}

// Folders of thousands of files have their details read in parts by several workers at
// once (and by the walk, when it gets there first): the output is the same with 0, 1, 2 and
// 8 workers, for folders just below, at and well above the size that is shared out.
TEST(ReadAheadDetails, FoldersOfThousandsOfFilesPrintTheSameWithTheirDetailsReadInParts) {
  TempTree tree;
  const std::vector<std::pair<std::string, int>> folders = {
      {"big one/", 4500}, {"big one/inner/", 30}, {"just below/", static_cast<int>(ListingReadAhead::kShareEntries) - 1},
      {"m/big two/", static_cast<int>(ListingReadAhead::kShareEntries) + 60}, {"z small/", 3}};
  for (const auto& [folder, files] : folders) {
    for (int i = 0; i < files; ++i) {
      const std::string name = i % 3 == 0 ? "F" + std::to_string(i) + ".C" : "file number " + std::to_string(i) + ".txt";
      tree.File(folder + name, static_cast<std::size_t>(i % 40), testing::UtcTime(1995, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0));
      if (i % 11 == 0) {
        ASSERT_EQ(chmod(tree.Path(folder + name).c_str(), 0444), 0);
      }
    }
  }
  const std::vector<std::vector<std::string>> commands = {{"*.*"}, {"*.C"}, {"-O", "~*.C"}, {"-S10-20", "*.*"}};
  for (const auto& words : commands) {
    SCOPED_TRACE(words.back());
    auto run = [&](int workers) {
      ScriptMachine machine({{0, DriveKind::kSasi, tree.Root()}}, tree.Root(), words);
      machine.Files().SetReadAheadThreads(workers);
      EXPECT_EQ(RunFinder(machine, InstalledBlock()), 0);
      return machine.Lines();
    };
    const std::vector<std::string> alone = run(0);
    EXPECT_GT(alone.size(), 1000u);
    for (int workers : {1, 2, 8}) {
      SCOPED_TRACE(workers);
      EXPECT_EQ(run(workers), alone);
    }
  }
}

// The program's own change to a big folder whose details were read in parts ahead of the
// walk, and a walk given up while the parts are being read.
TEST(ReadAheadDetails, ABigFolderReadInPartsGivesWayToChangesAndToTheEndOfTheWalk) {
  struct Everything final : DetailsSelector {
    bool Selects(const char*) const override { return true; }
  };
  TempTree tree;
  tree.File("AFIRST/ONE.C", 1);
  for (int i = 0; i < 5000; ++i) tree.File("BIG/F" + std::to_string(i) + ".C", 9);
  const int before = OpenDescriptors();
  for (const auto& [workers, giveUp] : std::vector<std::pair<int, bool>>{{1, false}, {2, false}, {8, false}, {4, true}}) {
    SCOPED_TRACE(std::to_string(workers) + (giveUp ? " given up" : ""));
    PosixDosFiles dos({{0, DriveKind::kSasi, tree.Root()}}, tree.Root(), workers, {});
    dos.SelectDetailsAhead(std::make_shared<Everything>());
    if (giveUp) {
      // The walk starts and is given up at once: the workers are reading BIG, or about to.
      dos.WalkThrough("A:\\");
      FindRecord r{};
      ASSERT_EQ(dos.FindFirst("A:\\*.*", 0x10, r), kDosOk);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    std::vector<std::string> seen;
    bool changed = false;
    Walk(dos, "A:\\", seen, [&](const std::string& dir) {
      if (changed || dir != "A:\\AFIRST\\") return;
      changed = true;
      dos.Drives().Cache().SettleReadAhead();  // BIG read ahead, its details in parts
      int handle;
      ASSERT_EQ(dos.Create("A:\\BIG\\F4321.C", 0, &handle), kDosOk);
      std::uint32_t done = 0;
      ASSERT_EQ(dos.Write(handle, "12345", 5, &done), kDosOk);
      dos.Close(handle);
      ASSERT_EQ(dos.Delete("A:\\BIG\\F17.C"), kDosOk);
      ASSERT_EQ(dos.Create("A:\\BIG\\F17.C", 0, &handle), kDosOk);  // a new file of the old name
      dos.Close(handle);
      tree.File("BIG/F33.C", 2);  // as a child program would, then the listings are forgotten
      dos.ForgetListings();
    });
    ASSERT_TRUE(changed);
    auto has = [&](const std::string& line) { return std::find(seen.begin(), seen.end(), line) != seen.end(); };
    EXPECT_EQ(seen.size(), 2u + 1 + 5000);
    EXPECT_TRUE(has("A:\\BIG\\F4321.C 32 5"));
    EXPECT_TRUE(has("A:\\BIG\\F4320.C 32 9"));
    EXPECT_TRUE(has("A:\\BIG\\F17.C 32 0"));
    EXPECT_TRUE(has("A:\\BIG\\F33.C 32 2"));
    EXPECT_FALSE(has("A:\\BIG\\F17.C 32 9"));
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// Selects the names that end in ".LZH", as a walk for "*.LZH" does.
class LzhNames final : public DetailsSelector {
 public:
  bool Selects(const char* visibleName) const override {
    const std::string name(visibleName);
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".LZH") == 0;
  }
};

// A listing whose details were read with it knows whether the walk selects any of its files
// (the archive search reads the heads of such folders alone); one read without them may hold some.
TEST(ReadAheadDetails, AListingReadWithItsDetailsKnowsWhetherItHoldsSelectedFiles) {
  TempTree tree;
  tree.File("none/MAIN.C", 5);
  tree.Folder("none/SUB.LZH");  // a folder of a selected name is no selected file
  tree.File("some/MAIN.C", 5);
  tree.File("some/GAME.LZH", 9);
  std::vector<char> buffer(65536);
  for (const auto& [folder, selected] : std::vector<std::pair<std::string, bool>>{{"none", false}, {"some", true}}) {
    SCOPED_TRACE(folder);
    const int fd = open(tree.Path(folder).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    FolderListing listing;
    ASSERT_TRUE(ReadFolderListing(fd, nullptr, buffer, listing));
    EXPECT_TRUE(listing.MayHoldSelectedFiles());
    ReadSelectedDetails(fd, LzhNames(), listing);
    EXPECT_EQ(listing.MayHoldSelectedFiles(), selected);
    close(fd);
  }
}

TEST(ReadAheadThreads, SettingsAndDefault) {
  EXPECT_EQ(ReadAheadThreadsFrom("0"), 0);
  EXPECT_EQ(ReadAheadThreadsFrom("3"), 3);
  for (const char* setting : {static_cast<const char*>(nullptr), "", "x", "-1", "65", "2x"}) {
    EXPECT_EQ(ReadAheadThreadsFrom(setting), DefaultReadAheadThreads()) << (setting ? setting : "(none)");
  }
  EXPECT_LE(DefaultReadAheadThreads(), 4);
  // None on one processor (or an unknown count), one per processor up to four.
  const std::vector<std::pair<unsigned, int>> byProcessors = {{0, 0}, {1, 0}, {2, 2}, {3, 3}, {4, 4}, {15, 4}, {256, 4}};
  for (const auto& [processors, threads] : byProcessors) EXPECT_EQ(ReadAheadThreadsFor(processors), threads) << processors;
}

}  // namespace
}  // namespace venko
