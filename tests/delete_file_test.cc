// The delete on the script machine over real files: the attribute question for plain,
// read-only, hidden and system files, the answers, continuous delete, and removing exactly
// the file the path names.
#include "finder/delete_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "finder/drive_table.h"
#include "finder/installed_block.h"
#include "finder/run.h"
#include "machine/console_colour.h"
#include "machine/find_record.h"
#include "pc98/keyboard.h"
#include "script/script_machine.h"
#include "support/temp_tree.h"

namespace venko::testing {
namespace {

// Checks DeleteWithPrompt, and the attribute text it shows, on real files in a temporary folder
// that serves as drive A of a scripted machine. A test makes its files, queues its keys and only
// then calls the delete, because the call takes its answers from that queue and an empty queue
// ends the run with ProgramExit. Each test of the prompt, and each case of the answer table,
// builds its own Deleter, so no key or flag carries over.
struct Deleter {
  Deleter() : machine({{0, DriveKind::kSasi, tree.Root()}}, tree.Root(), {}), run(machine, InstalledBlock()) {
    BuildDriveTable(run);
  }
  // lstat looks at the link itself, so a link counts as present even when its target is gone.
  bool Exists(const std::string& relative) {
    struct stat st;
    return lstat(tree.Path(relative).c_str(), &st) == 0;
  }
  std::string Row() { return machine.Screen().RowText(machine.Screen().CursorRow()); }
  // Members are built in the order they are declared: the machine needs the tree's root and the
  // run needs the machine, so this order must stay.
  TempTree tree;
  ScriptMachine machine;
  venko::Run run;
};

TEST(AttributeField, ShowsALetterForEachBitSet) {
  // A clear bit gives a dash in its place, so the field is 26 characters wide whatever the
  // attributes.
  const std::pair<std::uint8_t, const char*> cases[] = {
      {kAttrArchive, " [ File Attribute : A--- ]"},
      {kAttrArchive | kAttrReadOnly, " [ File Attribute : AR-- ]"},
      {kAttrArchive | kAttrReadOnly | kAttrHidden | kAttrSystem, " [ File Attribute : ARHS ]"},
      {0, " [ File Attribute : ---- ]"},
      {kAttrHidden | kAttrSystem, " [ File Attribute : --HS ]"},
  };
  for (auto [attribute, field] : cases) EXPECT_EQ(AttributeField(attribute).view(), field);
}

TEST(DeleteWithPrompt, APlainFileShowsYUnderTheCursorAndReturnDeletesIt) {
  Deleter d;
  d.tree.File("A.TXT", 3);
  d.machine.TypeKeys("\r");
  EXPECT_EQ(DeleteWithPrompt(d.run, "A:\\A.TXT"), DeleteResult::kDeleted);
  EXPECT_FALSE(d.Exists("A.TXT"));
  EXPECT_EQ(d.Row(), " [ File Attribute : A--- ] Delete (Y/N/cAncel) ? Y");
  // The cursor stands on the Y.
  EXPECT_EQ(d.machine.Screen().CursorColumn(), 49);
  // Columns count from 0: the field fills 0 to 25, the question starts at 27 and the Y lands on
  // 49, so these checks take one cell from each part.
  EXPECT_EQ(d.machine.Screen().At(1, 0).attribute, AttributeByteOf(kGreen));
  EXPECT_EQ(d.machine.Screen().At(27, 0).attribute, AttributeByteOf(kMagenta));
  EXPECT_EQ(d.machine.Screen().At(49, 0).attribute, AttributeByteOf(kWhite));
}

TEST(DeleteWithPrompt, Answers) {
  struct Case {
    const char* what;
    bool readOnly;
    std::vector<std::pair<char, bool>> keys;  // typed byte, SHIFT held
    DeleteResult result;
  } cases[] = {
      {"Y deletes", false, {{'y', false}}, DeleteResult::kDeleted},
      {"upper-case Y deletes", false, {{'Y', false}}, DeleteResult::kDeleted},
      {"N keeps", false, {{'n', false}}, DeleteResult::kCancelled},
      {"space keeps", false, {{' ', false}}, DeleteResult::kCancelled},
      {"A keeps", false, {{'a', false}}, DeleteResult::kCancelled},
      {"ESC keeps", false, {{'\x1b', false}}, DeleteResult::kCancelled},
      {"Ctrl-C keeps", false, {{'\x03', false}}, DeleteResult::kCancelled},
      {"other keys are passed by", false, {{'x', false}, {'1', false}, {'y', false}}, DeleteResult::kDeleted},
      {"Return alone leaves a read-only file", true, {{'\r', false}, {'n', false}}, DeleteResult::kCancelled},
      {"SHIFT+Return deletes a read-only file", true, {{'\r', true}}, DeleteResult::kDeleted},
      {"Y deletes a read-only file", true, {{'y', false}}, DeleteResult::kDeleted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Deleter d;
    d.tree.File("F.TXT", 5);
    if (c.readOnly) chmod(d.tree.Path("F.TXT").c_str(), 0444);
    for (auto [byte, shift] : c.keys) {
      if (shift) {
        d.machine.TypeKey(byte, {kKeyShift});
      } else {
        d.machine.TypeKey(byte, {});
      }
    }
    EXPECT_EQ(DeleteWithPrompt(d.run, "A:\\F.TXT"), c.result);
    EXPECT_EQ(d.Exists("F.TXT"), c.result != DeleteResult::kDeleted);
    // A protected file is offered no default, so no Y follows the question mark, and the key typed
    // is not shown either.
    if (c.readOnly) {
      EXPECT_EQ(d.Row(), " [ File Attribute : AR-- ] Delete (Y/N/cAncel) ?");
    }
  }
}

TEST(DeleteWithPrompt, HiddenAndSystemFilesAreProtected) {
  Deleter d;
  d.tree.File(".hidden", 1);
  d.tree.File("SYS.COM", 1);
  d.machine.Files().OverrideAttributes("A:\\SYS.COM", kAttrSystem);
  FindRecord record{};
  // The mask admits hidden files but not system ones, so SYS.COM is left out and the record gives
  // the DOS name by which .hidden is reached.
  ASSERT_EQ(d.run.Dos().FindFirst("A:\\*.*", kAttrHidden, record), kDosOk);
  std::string hidden = std::string("A:\\") + record.name;
  ASSERT_NE(hidden, "A:\\SYS.COM");

  // The plain Return is passed by and the question stays open for SHIFT+Return; taken as a no, it
  // would give kCancelled.
  d.machine.TypeKeys("\r");
  d.machine.TypeKey('\r', {kKeyShift});
  EXPECT_EQ(DeleteWithPrompt(d.run, hidden.c_str()), DeleteResult::kDeleted);
  EXPECT_EQ(d.Row(), " [ File Attribute : A-H- ] Delete (Y/N/cAncel) ?");
  EXPECT_FALSE(d.Exists(".hidden"));

  // The cursor stays on the answered row, so the second question needs a new line for Row() to
  // read it alone.
  d.run.console.NewLine();
  d.machine.TypeKeys("\ry");
  EXPECT_EQ(DeleteWithPrompt(d.run, "A:\\SYS.COM"), DeleteResult::kDeleted);
  EXPECT_EQ(d.Row(), " [ File Attribute : A--S ] Delete (Y/N/cAncel) ?");
  EXPECT_FALSE(d.Exists("SYS.COM"));
}

TEST(DeleteWithPrompt, ContinuousDeleteAsksForTheFirstAndForProtectedFilesOnly) {
  Deleter d;
  for (const char* name : {"ONE.TXT", "TWO.TXT", "THREE.TXT", "RO.TXT", "FOUR.TXT"}) d.tree.File(name, 1);
  chmod(d.tree.Path("RO.TXT").c_str(), 0444);
  SearchSettings& s = d.run.settings;
  // The second flag makes the first file be asked for; that question uses it up, even when the
  // answer is N.
  s.actionFlags |= kContinuousDelete | kConfirmFirstDelete;

  // The file at hand is asked for; N keeps it and continuous delete goes on.
  d.machine.TypeKeys("n");
  EXPECT_EQ(DeleteWithPrompt(d.run, "A:\\ONE.TXT"), DeleteResult::kCancelled);
  EXPECT_TRUE(d.Exists("ONE.TXT"));
  EXPECT_TRUE(s.HasAction(kContinuousDelete));
  EXPECT_FALSE(s.HasAction(kConfirmFirstDelete));

  // The next ones go without a key.
  EXPECT_EQ(DeleteWithPrompt(d.run, "A:\\TWO.TXT"), DeleteResult::kDeleted);
  EXPECT_EQ(DeleteWithPrompt(d.run, "A:\\THREE.TXT"), DeleteResult::kDeleted);
  EXPECT_FALSE(d.Exists("TWO.TXT"));
  EXPECT_FALSE(d.Exists("THREE.TXT"));

  // A protected file is asked for; A keeps it and ends continuous delete.
  d.machine.TypeKeys("a");
  EXPECT_EQ(DeleteWithPrompt(d.run, "A:\\RO.TXT"), DeleteResult::kCancelled);
  EXPECT_TRUE(d.Exists("RO.TXT"));
  // N and A both return kCancelled; the cleared flag is what tells them apart.
  EXPECT_FALSE(s.HasAction(kContinuousDelete));

  // From then on every file is asked for again.
  d.machine.TypeKeys("n");
  EXPECT_EQ(DeleteWithPrompt(d.run, "A:\\FOUR.TXT"), DeleteResult::kCancelled);
  EXPECT_TRUE(d.Exists("FOUR.TXT"));
}

TEST(DeleteWithPrompt, EscInContinuousDeleteEndsItToo) {
  Deleter d;
  d.tree.File("RO.TXT", 1);
  chmod(d.tree.Path("RO.TXT").c_str(), 0444);
  // Without kConfirmFirstDelete, the question comes from the read-only attribute alone.
  d.run.settings.actionFlags |= kContinuousDelete;
  d.machine.TypeKeys("\x1b");
  EXPECT_EQ(DeleteWithPrompt(d.run, "A:\\RO.TXT"), DeleteResult::kCancelled);
  EXPECT_FALSE(d.run.settings.HasAction(kContinuousDelete));
  EXPECT_TRUE(d.Exists("RO.TXT"));
}

TEST(DeleteWithPrompt, AFileThatIsGoneGivesDeleteFailedWithoutAQuestion) {
  Deleter d;
  EXPECT_EQ(DeleteWithPrompt(d.run, "A:\\GONE.TXT"), DeleteResult::kFailed);
  EXPECT_EQ(d.Row(), "");
}

TEST(DeleteWithPrompt, RemovesExactlyTheFileItsAliasNamesAndNothingElse) {
  Deleter d;
  d.tree.File("README.TXT", 1);
  d.tree.File("readme.txt", 2);  // after README.TXT in byte order: README~1.TXT
  d.tree.File("other.txt", 3);
  d.tree.File("SUB/README.TXT", 4);
  auto before = d.tree.Contents();
  d.machine.TypeKeys("y");
  EXPECT_EQ(DeleteWithPrompt(d.run, "A:\\README~1.TXT"), DeleteResult::kDeleted);
  // Only the expected file is struck from the earlier listing, so the comparison fails if
  // README.TXT went instead or another file was lost.
  before.erase("readme.txt");
  EXPECT_EQ(d.tree.Contents(), before);
}

TEST(DeleteWithPrompt, ALinkGoesAndItsTargetStays) {
  Deleter d;
  d.tree.File("target.txt", 4);
  // chmod follows links, so clearing a read-only bit through the link would change the target's
  // mode; 0444 makes that visible in the check at the end.
  chmod(d.tree.Path("target.txt").c_str(), 0444);
  ASSERT_EQ(symlink("target.txt", d.tree.Path("link.txt").c_str()), 0);
  d.machine.TypeKeys("y");
  EXPECT_EQ(DeleteWithPrompt(d.run, "A:\\LINK.TXT"), DeleteResult::kDeleted);
  EXPECT_FALSE(d.Exists("link.txt"));
  struct stat st;
  ASSERT_EQ(stat(d.tree.Path("target.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(st.st_size, 4);
}

TEST(DeleteWithPrompt, TheEndOfTheInputEndsTheRunAndKeepsTheFile) {
  Deleter d;
  d.tree.File("A.TXT", 1);
  // The exception comes out of the wait for a key, before the file is removed.
  EXPECT_THROW(DeleteWithPrompt(d.run, "A:\\A.TXT"), ProgramExit);
  EXPECT_TRUE(d.Exists("A.TXT"));
}

}  // namespace
}  // namespace venko::testing
