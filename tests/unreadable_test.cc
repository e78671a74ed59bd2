// The tally of what a search could not read, and its one line on standard error.
#include "finder/unreadable.h"

#include <gtest/gtest.h>

#include "finder/installed_block.h"
#include "finder/run.h"
#include "script/script_machine.h"
#include "support/temp_tree.h"

namespace venko {
namespace {

// Members are built in this order and destroyed in reverse: the machine needs the root of the
// tree, and the run needs the machine. The tests put nothing in the tree, so the paths they note
// are only text.
struct Tally {
  testing::TempTree tree;
  ScriptMachine machine{{{0, DriveKind::kSasi, tree.Root()}}, tree.Root(), {}};
  Run run{machine, InstalledBlock()};
};

TEST(Unreadable, OneLineCountsAndNamesTheFirst) {
  Tally t;
  NoteUnreadableFolder(t.run, "A:\\LOCKED\\");
  NoteUnreadableFolder(t.run, "A:\\LOCKED\\");  // both passes of the walk meet it
  NoteUnreadableEntry(t.run, "A:\\NOEXEC\\A.TXT");
  NoteUnreadableEntry(t.run, "A:\\NOEXEC\\B.TXT");
  // Second distinct folder: LOCKED, noted twice, counts once, which gives 2 entries and 2 folders.
  NoteUnreadableFolder(t.run, "A:\\NOEXEC\\SUB\\");
  ReportUnreadable(t.run);
  ReportUnreadable(t.run);  // the tally starts again: nothing more to say
  EXPECT_EQ(t.machine.ErrorLines(),
            std::vector<std::string>{"venko: could not read 2 entries and 2 folders; the first is A:\\LOCKED"});
}

TEST(Unreadable, AFolderBelowOneThatCannotBeReadCountsAsThatOne) {
  Tally t;
  // A walk with a sub-path tries D\SUB\ first; then D itself fails its directory pass.
  NoteUnreadableFolder(t.run, "A:\\D\\SUB\\");
  // D takes the place of D\SUB both in the count, which stays at 1, and as the first name.
  NoteUnreadableFolder(t.run, "A:\\D\\");
  NoteUnreadableEntry(t.run, "A:\\E\\X.TXT");
  ReportUnreadable(t.run);
  // A drive's root keeps its backslash in the message, while other folders lose theirs.
  NoteUnreadableFolder(t.run, "A:\\");
  ReportUnreadable(t.run);
  EXPECT_EQ(t.machine.ErrorLines(), (std::vector<std::string>{"venko: could not read 1 entry and 1 folder; the first is A:\\D",
                                                              "venko: could not read 1 folder; the first is A:\\"}));
  // Only a refusal or a lack of handles counts as unreadable; a path or file that is not there
  // does not.
  EXPECT_TRUE(IsUnreadable(kDosAccessDenied));
  EXPECT_TRUE(IsUnreadable(kDosTooManyOpenFiles));
  EXPECT_FALSE(IsUnreadable(kDosPathNotFound));
  EXPECT_FALSE(IsUnreadable(kDosFileNotFound));
}

TEST(Unreadable, FoldersTooDeepHaveALineOfTheirOwn) {
  Tally t;
  // 3 + 120 + 1 = 124 characters; the 12 of LONGNAME.EXT bring the path to 136, past 127.
  const std::string deep = "A:\\" + std::string(120, 'D') + "\\";
  NoteFolderTooDeep(t.run, deep, "LONGNAME.EXT");
  NoteFolderTooDeep(t.run, "A:\\X\\", "Y");
  NoteUnreadableFolder(t.run, "A:\\LOCKED\\");
  // Stands for three folders at once: 1 + 1 + 3 makes the 5 reported, and LOCKED stays out of that
  // count.
  NoteFolderTooDeep(t.run, "A:\\TREE\\", {}, 3);
  ReportUnreadable(t.run);
  // Without its last backslash this path has 3 + 125 = 128 characters, one too many.
  NoteFolderTooDeep(t.run, "A:\\" + std::string(125, 'E') + "\\");
  ReportUnreadable(t.run);
  EXPECT_EQ(t.machine.ErrorLines(),
            (std::vector<std::string>{"venko: could not read 1 folder; the first is A:\\LOCKED",
                                      "venko: could not reach 5 folders: the DOS path is longer than 127 characters; "
                                      "the first is " + deep + "LONGNAME.EXT",
                                      "venko: could not reach 1 folder: the DOS path is longer than 127 characters; "
                                      "the first is A:\\" + std::string(125, 'E')}));
  // The limit lies three below the 127 characters of a DOS path.
  EXPECT_TRUE(FolderSearchFits(124));
  EXPECT_FALSE(FolderSearchFits(125));
}

}  // namespace
}  // namespace venko
