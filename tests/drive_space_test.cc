// The drives and paths of the DOS view on their own: paths taken apart down to a folder and
// an entry, the current directories, the change stamp that the prologue moves, the host paths
// both ways, and the DOS errors of host failures.
#include "dos_view/drive_space.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace venko {
namespace {

using testing::TempTree;

struct Space {
  Space() {
    tree.File("DOS/SUB/X.COM", 3);
    tree.File("CMakeLists.txt", 1);
  }
  DriveSpace& Make(const std::string& working = "") {
    space = std::make_unique<DriveSpace>(
        std::vector<DriveMount>{{0, DriveKind::kSasi, tree.Root()}, {2, DriveKind::kSasi, tree.Path("DOS")}},
        working.empty() ? tree.Root() : working, std::vector<std::string>{});
    return *space;
  }
  TempTree tree;
  std::unique_ptr<DriveSpace> space;
};

TEST(DriveSpace, PathsAreTakenApartDownToTheFolderOfTheirLastPart) {
  Space s;
  DriveSpace& d = s.Make(s.tree.Path("DOS"));
  EXPECT_EQ(d.CurrentDrive(), 2) << "the deepest drive root holding the working folder";
  struct Case {
    const char* path;
    int result;
    int drive;
    std::vector<std::string> folder;
    const char* last;
  };
  const Case cases[] = {
      {"A:\\DOS\\SUB\\X.COM", kDosOk, 0, {"DOS", "SUB"}, "X.COM"},
      {"A:/dos/sub/", kDosOk, 0, {"DOS", "SUB"}, ""},
      {"A:\\DOS\\SUB\\..", kDosOk, 0, {"DOS"}, ""},
      {"SUB\\X.COM", kDosOk, 2, {"SUB"}, "X.COM"},
      {"A:\\NOSUCH\\..\\DOS", kDosPathNotFound, 0, {}, ""},
      {"A:\\DOS\\SUB\\X.COM\\Y", kDosPathNotFound, 0, {}, ""},
      {"B:\\X", kDosInvalidDrive, 1, {}, ""},
      {"Q:\\X", kDosInvalidDrive, 0, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    DriveSpace::Target t;
    ASSERT_EQ(d.Resolve(c.path, t), c.result);
    if (c.result != kDosOk) continue;
    EXPECT_EQ(t.drive, c.drive);
    EXPECT_EQ(t.folderPath, c.folder);
    EXPECT_EQ(t.last, c.last);
    ASSERT_NE(t.listing, nullptr);
  }
  const std::string tooLong = "A:\\" + std::string(125, 'X');
  DriveSpace::Target t;
  EXPECT_EQ(d.Resolve(tooLong.c_str(), t), kDosPathNotFound);
}

// A walk resolves each folder three times (its hints, its file pass, its folder pass): the
// last folder resolved is taken again by its text. The path must then still lead where the
// folder is, after other paths, after trimming and after a rename outside.
TEST(DriveSpace, TheFolderResolvedLastIsTakenAgainOnlyWhileItHolds) {
  Space s;
  s.tree.File("DOS/SUB/DEEP/Y.TXT", 1);
  // More entries than the cache keeps, so that trimming lets go of the other folders.
  for (int i = 0; i < 17000; ++i) s.tree.File("BIG/F" + std::to_string(i), 0);
  DriveSpace& d = s.Make();
  auto last = [&](const char* path, bool wantPath) {
    DriveSpace::Target t;
    d.Begin();
    int r = d.Resolve(path, t, wantPath);
    if (r != kDosOk) return "error " + std::to_string(r);
    std::string names;
    for (const ListingEntry& e : t.listing->entries) names += std::string(dosnames::View(e.visible)) + " ";
    return t.last + ": " + names;
  };
  EXPECT_EQ(last("A:\\DOS\\SUB\\*.*", false), "*.*: DEEP X.COM ");
  EXPECT_EQ(last("A:\\DOS\\SUB\\X.COM", false), "X.COM: DEEP X.COM ");
  EXPECT_EQ(last("A:\\DOS\\SUB\\DEEP\\*.*", false), "*.*: Y.TXT ");
  EXPECT_EQ(last("A:\\DOS\\SUB\\DEEP\\.", false), ": Y.TXT ") << "a dot names the folder itself";
  EXPECT_EQ(last("A:\\DOS\\SUB\\DEEP\\..", false), ": DEEP X.COM ") << "two dots leave it";
  // A folder listed by another way, then trimming: the folder resolved last goes from the
  // cache, and its path is resolved afresh.
  EXPECT_EQ(last("A:\\DOS\\SUB\\DEEP\\*.*", false), "*.*: Y.TXT ");
  EXPECT_EQ(last("A:\\BIG\\F1", true).substr(0, 8), "F1: F0 F");
  EXPECT_EQ(last("A:\\DOS\\SUB\\DEEP\\*.*", false), "*.*: Y.TXT ");
  // Renamed outside and forgotten: the old text no longer leads anywhere.
  ASSERT_EQ(rename(s.tree.Path("DOS/SUB/DEEP").c_str(), s.tree.Path("DOS/SUB/OTHER").c_str()), 0);
  d.Cache().ForgetAll();
  EXPECT_EQ(last("A:\\DOS\\SUB\\DEEP\\*.*", false), "error " + std::to_string(kDosPathNotFound));
  EXPECT_EQ(last("A:\\DOS\\SUB\\OTHER\\*.*", false), "*.*: Y.TXT ");
}

TEST(DriveSpace, AnEntryIsFoundByItsVisibleNameOrForAFolderInItsParent) {
  Space s;
  DriveSpace& d = s.Make();
  DriveSpace::EntryRef file;
  ASSERT_EQ(d.FindEntry("A:\\CMAKEL~1.TXT", file), kDosOk);
  EXPECT_STREQ(file.listing->HostName(*file.entry), "CMakeLists.txt");
  DriveSpace::EntryRef folder;
  ASSERT_EQ(d.FindEntry("A:\\DOS\\SUB\\", folder), kDosOk);
  EXPECT_TRUE(folder.entry->attribute & kAttrDirectory);
  EXPECT_EQ(folder.folderPath, std::vector<std::string>{"DOS"});
  DriveSpace::EntryRef none;
  EXPECT_EQ(d.FindEntry("A:\\", none), kDosPathNotFound) << "a root is in no folder";
  EXPECT_EQ(d.FindEntry("A:\\*.*", none), kDosFileNotFound);
  EXPECT_EQ(d.FindEntry("A:\\NONE.TXT", none), kDosFileNotFound);
}

TEST(DriveSpace, TheChangeStampMovesWithEveryChangeTheProgramMakes) {
  Space s;
  DriveSpace& d = s.Make();
  const std::uint64_t start = d.ChangeStamp();
  d.Begin();
  EXPECT_EQ(d.ChangeStamp(), start) << "a service that only looks changes nothing";
  d.BeginChange();
  EXPECT_GT(d.ChangeStamp(), start);
  const std::uint64_t made = d.ChangeStamp();
  ASSERT_EQ(d.MakeDirectory("A:\\NEW"), kDosOk);
  EXPECT_GT(d.ChangeStamp(), made);
  EXPECT_EQ(d.ChangeDirectory("A:\\NEW"), kDosOk);
  char dir[64];
  ASSERT_EQ(d.GetCurrentDirectory(0, dir), kDosOk);
  EXPECT_STREQ(dir, "NEW");
  EXPECT_EQ(d.RemoveDirectory("A:\\NEW"), kDosCurrentDirectory);
  ASSERT_EQ(d.ChangeDirectory("\\"), kDosOk);
  EXPECT_EQ(d.RemoveDirectory("A:\\NEW"), kDosOk);
  struct stat st;
  EXPECT_NE(stat(s.tree.Path("NEW").c_str(), &st), 0);
}

TEST(DriveSpace, HostPathsBothWays) {
  Space s;
  DriveSpace& d = s.Make();
  EXPECT_EQ(d.HostPath("A:\\DOS\\SUB\\X.COM"), s.tree.Path("DOS/SUB/X.COM"));
  EXPECT_EQ(d.HostPath("A:\\DOS\\NONE"), "");
  EXPECT_EQ(d.DosFolderOfHostPath(s.tree.Path("DOS/SUB").c_str()), "C:\\SUB") << "the deepest drive holds it";
  EXPECT_EQ(d.DosFolderOfHostPath(s.tree.Root().c_str()), "A:\\");
  EXPECT_EQ(d.DosFolderOfHostPath("/"), "");
}

TEST(DriveSpace, ExtraAttributesAreAskedForOnlyOnceGiven) {
  Space s;
  DriveSpace& d = s.Make();
  DriveSpace::EntryRef ref;
  ASSERT_EQ(d.FindEntry("A:\\DOS", ref), kDosOk);
  EXPECT_FALSE(d.HasExtraAttributes());
  EXPECT_EQ(d.ExtraBits(ref.folder, *ref.listing, *ref.entry), 0);
  std::string asked;
  d.SetExtraAttributes([&](const std::string& host) {
    asked = host;
    return std::uint8_t{kAttrHidden};
  });
  EXPECT_EQ(d.ExtraBits(ref.folder, *ref.listing, *ref.entry), kAttrHidden);
  EXPECT_EQ(asked, s.tree.Path("DOS"));
}

TEST(DriveSpace, HostErrorsInDosWords) {
  const std::pair<int, int> cases[] = {
      {ENOENT, kDosFileNotFound},   {ENOTDIR, kDosPathNotFound},      {EACCES, kDosAccessDenied},
      {EEXIST, kDosAccessDenied},   {EROFS, kDosWriteProtected},      {EMFILE, kDosTooManyOpenFiles},
      {EXDEV, kDosNotSameDevice},   {ENOSPC, kDosDiskFull},           {EDQUOT, kDosDiskFull},
      {EIO, kDosInvalidFunction},
  };
  for (auto [error, dos] : cases) EXPECT_EQ(DosErrorOf(error, kDosInvalidFunction), dos) << error;
  EXPECT_EQ(PathError(kDosInvalidDrive), kDosPathNotFound);
  std::string host;
  EXPECT_TRUE(NewHostName("overlong.text", host));
  EXPECT_EQ(host, "overlong.tex") << "cut to 8.3, spelled as given";
  EXPECT_FALSE(NewHostName("*.TXT", host));
}

}  // namespace
}  // namespace venko
