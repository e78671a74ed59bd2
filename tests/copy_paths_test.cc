// The path helpers of the copy and the pack: backslash runs, cutting at a separator and
// making every directory of a path, all walking Shift-JIS characters (表 is 95h 5Ch).
#include "finder/copy_paths.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "finder/drive_table.h"
#include "finder/installed_block.h"
#include "finder/run.h"
#include "script/script_machine.h"
#include "support/temp_tree.h"

namespace venko::testing {
namespace {

// Runs the path helpers on small bounded texts and compares both the returned PathResult and the
// text left behind, since the helpers edit their argument in place. NormalizePath and
// CutAtSeparator need nothing but the text. MakeDirectories also needs a run, so Maker mounts a
// temporary tree as drive A with WORK as the current directory, and IsFolder then looks at the
// host folders directly.
const std::string kHyo = "\x95\x5c";  // 表, whose trail byte is a backslash

TEST(NormalizePath, ReducesBackslashRunsAndRefusesTwoColons) {
  struct Case {
    std::string path;
    PathResult result;
    std::string after;
  } cases[] = {
      {"A:\\\\X", PathResult::kDone, "A:\\X"},
      {"A:\\X\\\\\\Y\\\\", PathResult::kDone, "A:\\X\\Y\\"},
      {"\\\\", PathResult::kDone, "\\"},
      {"", PathResult::kDone, ""},
      {"A:\\" + kHyo + "\\X", PathResult::kDone, "A:\\" + kHyo + "\\X"},       // the trail byte stays apart
      {"A:\\" + kHyo + "\\\\X", PathResult::kDone, "A:\\" + kHyo + "\\X"},
      {"A:" + kHyo + kHyo, PathResult::kDone, "A:" + kHyo + kHyo},
      {"A:\\X:Y", PathResult::kRefused, "A:\\X:Y"},
      {"A::\\\\", PathResult::kRefused, "A::\\\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    BoundedText<90> path(c.path);
    EXPECT_EQ(NormalizePath(path), c.result);
    EXPECT_EQ(std::string(path.view()), c.after);
  }
}

TEST(CutAtSeparator, CutsAtTheNthBackslashOfTheCharacters) {
  // The bytes 5Ch stand at offsets 2, 4, 5 and 7, but the one at 4 is the trail of 表. Counting by
  // characters, n = 2 cuts at offset 5 and leaves A:\表; counting bytes would cut the kanji in
  // half.
  const std::string path = "A:\\" + kHyo + "\\B\\C";
  const std::pair<int, std::string> cases[] = {
      {1, "A:"}, {2, "A:\\" + kHyo}, {3, "A:\\" + kHyo + "\\B"},
  };
  for (const auto& [n, after] : cases) {
    SCOPED_TRACE(n);
    BoundedText<90> text(path);
    EXPECT_EQ(CutAtSeparator(text, n), PathResult::kDone);
    EXPECT_EQ(std::string(text.view()), after);
  }
  BoundedText<90> text(path);
  // The characters hold three separators, so a fourth is not found and the text stays whole,
  // though a byte scan would find a fourth 5Ch at offset 7.
  EXPECT_EQ(CutAtSeparator(text, 4), PathResult::kNotFound);
  EXPECT_EQ(std::string(text.view()), path);
  EXPECT_EQ(SeparatorOffset(kHyo, 1), std::string_view::npos);
}

struct Maker {
  Maker() {
    tree.Folder("WORK");
    machine = std::make_unique<ScriptMachine>(std::vector<DriveMount>{{0, DriveKind::kSasi, tree.Root()}},
                                              tree.Path("WORK"), std::vector<std::string>{});
    run = std::make_unique<venko::Run>(*machine, InstalledBlock());
    BuildDriveTable(*run);
  }
  bool IsFolder(const std::string& relative) {
    struct stat st;
    return stat(tree.Path(relative).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  // Declared before the machine and the run, so it is destroyed after them.
  TempTree tree;
  std::unique_ptr<ScriptMachine> machine;
  std::unique_ptr<venko::Run> run;
};

TEST(MakeDirectories, MakesEveryMissingDirectoryAndEndsWithABackslash) {
  struct Case {
    const char* what;
    std::string path;
    std::string after;
    std::string made;  // host folder that must exist afterwards
  } cases[] = {
      {"absolute and nested", "A:\\NEW\\SUB", "A:\\NEW\\SUB\\", "NEW/SUB"},
      {"with its backslash", "A:\\ONE\\", "A:\\ONE\\", "ONE"},
      {"runs of backslashes", "A:\\TWO\\\\DEEP\\", "A:\\TWO\\DEEP\\", "TWO/DEEP"},
      {"the root", "A:\\", "A:\\", ""},
      {"drive-relative joins the current directory", "A:REL\\X", "A:\\WORK\\REL\\X\\", "WORK/REL/X"},
      {"a bare drive is its current directory", "A:", "A:\\WORK\\", "WORK"},
      {"without a drive", "PLAIN", "A:\\WORK\\PLAIN\\", "WORK/PLAIN"},
      {"from the root of the current drive", "\\TOP", "A:\\TOP\\", "TOP"},
      {"a kanji whose trail is a backslash", "A:\\" + kHyo + "\\SUB", "A:\\" + kHyo + "\\SUB\\", "表/SUB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh tree for each row, so a folder made for an earlier row cannot satisfy this one.
    Maker m;
    BoundedText<128> path(c.path);
    EXPECT_EQ(MakeDirectories(*m.run, path), PathResult::kDone);
    EXPECT_EQ(std::string(path.view()), c.after);
    EXPECT_TRUE(m.IsFolder(c.made)) << c.made;
  }
}

TEST(MakeDirectories, RefusesAPathThroughAFileAndLeavesItUnchanged) {
  Maker m;
  m.tree.File("NEW", 3);
  // NEW was put on the host after the run was set up, so listings the run may already hold are
  // dropped before the path is checked.
  m.run->Ahead().ForgetListings();
  BoundedText<128> path("A:\\NEW\\SUB");
  EXPECT_EQ(MakeDirectories(*m.run, path), PathResult::kRefused);
  EXPECT_EQ(std::string(path.view()), "A:\\NEW\\SUB");
  BoundedText<128> file("A:\\NEW");
  EXPECT_EQ(MakeDirectories(*m.run, file), PathResult::kRefused);
}

TEST(MakeDirectories, RefusesWhatDoesNotFitOrNamesNoDrive) {
  Maker m;
  // The relative path takes 10 characters, but joined to the current directory it needs 19.
  BoundedText<12> path("REL\\LONGER");  // A:\WORK\REL\LONGER\ does not fit
  EXPECT_EQ(MakeDirectories(*m.run, path), PathResult::kRefused);
  EXPECT_EQ(std::string(path.view()), "REL\\LONGER");
  // Not even the first directory was made, so the fit is decided before anything is created.
  EXPECT_FALSE(m.IsFolder("WORK/REL"));
  BoundedText<128> absent("Q:NEW");
  EXPECT_EQ(MakeDirectories(*m.run, absent), PathResult::kRefused);
  BoundedText<128> colons("A:\\X:Y");
  EXPECT_EQ(MakeDirectories(*m.run, colons), PathResult::kRefused);
}

}  // namespace
}  // namespace venko::testing
