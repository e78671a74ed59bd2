// The copy on the script machine over real folders: the destination forms and refusals, the
// directories made, the floppy wait, the format and free-space checks, the same-name question
// with each answer, continuous copy, the date and time kept, and that no run of it ever loses
// or damages a byte of a file it was not asked to write.
#include "finder/copy_file.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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
#include "machine/charset.h"
#include "machine/key_assignments.h"
#include "pc98/keyboard.h"
#include "script/script_machine.h"
#include "support/small_file_system.h"
#include "support/temp_tree.h"
#include "support/sjis.h"
#include "machine/dos_values.h"

namespace venko::testing {
namespace {

// DOS file times count in steps of two seconds, so a source time must be even for a copy's time to
// compare equal to it. An odd value would be rounded on the way and the exact checks on MTime
// would fail.
constexpr std::time_t kOld = 763000000;  // 1994-03-06, an even second
// One million seconds, about eleven and a half days, after kOld, so the order of the two does not
// depend on how file times are rounded.
constexpr std::time_t kNew = 764000000;

// Drives A (the working folder), B (a floppy), C, and D over the same folder as A.
struct Copier {
  // With smallC at 0, C is a plain folder; any other value puts a file system of that many bytes
  // over it. Mounting can fail on some hosts, so a test that passes a size must check
  // small->Mounted() and skip itself if it is false. TZ is fixed to UTC so that the times compared
  // do not depend on the host's zone.
  explicit Copier(std::size_t smallC = 0) {
    setenv("TZ", "UTC", 1);
    SetLocalTimeZone();
    for (const char* folder : {"A", "B", "C"}) tree.Folder(folder);
    if (smallC) {
      small = std::make_unique<SmallFileSystem>(tree.Path("C"), smallC);
    }
  }
  // Builds the machine once the files are in place.
  void Start() {
    // Drive D is mounted on the same host folder as A, which gives each file there two DOS paths
    // that name one file. B is the only floppy, so the tests of the disk wait all copy to it.
    machine = std::make_unique<ScriptMachine>(
        std::vector<DriveMount>{{0, DriveKind::kSasi, tree.Path("A")},
                                {1, DriveKind::kFdd, tree.Path("B")},
                                {2, DriveKind::kSasi, tree.Path("C")},
                                {3, DriveKind::kSasi, tree.Path("A")}},
        tree.Path("A"), std::vector<std::string>{});
    // The run is built on the machine and the drive table is built from the run, so this order
    // must stay. Nothing that uses machine or run, such as Type, Copy or a hook, may be called
    // before Start.
    run = std::make_unique<venko::Run>(*machine, InstalledBlock());
    SetEditingKeys(*machine);
    BuildDriveTable(*run);
  }
  // The path begins with the drive's folder, as in "A/DIR/F.TXT". Without a time given, the file
  // is as old as kOld.
  void Put(const std::string& relative, const std::string& content, std::time_t mtime = kOld) {
    tree.Write(relative, content, mtime);
  }
  std::string Content(const std::string& relative) { return tree.Read(relative); }
  // lstat does not follow links, so even a link that points nowhere counts as something left
  // behind.
  bool Exists(const std::string& relative) {
    struct stat st;
    return lstat(tree.Path(relative).c_str(), &st) == 0;
  }
  // A file that is missing gives 0, which cannot be mistaken for kOld or kNew.
  std::time_t MTime(const std::string& relative) {
    struct stat st;
    return stat(tree.Path(relative).c_str(), &st) == 0 ? st.st_mtime : 0;
  }
  // Every file under the tree with its content.
  std::map<std::string, std::string> Files() { return tree.Contents(); }
  void Type(const std::string& keys) { machine->TypeKeys(keys); }
  // Returns only once the copy has a result, so the keys must be typed and the hooks set
  // beforehand. The default path is the text the destination prompt starts with.
  CopyResult Copy(const char* fullPath, const char* name, const char* defaultPath = "") {
    return CopyFile(*run, fullPath, name, defaultPath);
  }
  // The row the cursor is on now. Text that stands only for a while during a copy must be read
  // from a hook, because the row may have changed by the time Copy returns.
  std::string Row() { return machine->Screen().RowText(machine->Screen().CursorRow()); }
  // Counts the beeps since Start built the machine, so a test with several copies gets their sum.
  int Beeps() const { return static_cast<int>(std::count(machine->Events().begin(), machine->Events().end(), "beep")); }

  // Members are destroyed from last to first: the run before the machine it refers to, and the
  // small file system before the tree that holds its folder. Keep this order when adding a member.
  TempTree tree;
  std::unique_ptr<SmallFileSystem> small;
  std::unique_ptr<ScriptMachine> machine;
  std::unique_ptr<venko::Run> run;
};

TEST(CopyFile, CopiesIntoAnExistingFolderKeepingTheDateAndTimeButNotTheAttributes) {
  Copier c;
  c.Put("A/DIR/F.TXT", "the data", kOld);
  // The source is made read-only so that a copy which took over its attributes would show up in
  // the mode check below.
  chmod(c.tree.Path("A/DIR/F.TXT").c_str(), 0444);
  c.tree.Folder("C/OUT");
  c.Start();
  c.Type("C:\\OUT\r");
  EXPECT_EQ(c.Copy("A:\\DIR\\F.TXT", "F.TXT"), CopyResult::kCopied);
  EXPECT_EQ(c.Content("C/OUT/F.TXT"), "the data");
  EXPECT_EQ(c.MTime("C/OUT/F.TXT"), kOld);
  struct stat st;
  ASSERT_EQ(stat(c.tree.Path("C/OUT/F.TXT").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 0200, 0u);  // not read-only like the source
  EXPECT_EQ(c.Row(), " copy to > C:\\OUT");
  EXPECT_EQ(c.Content("A/DIR/F.TXT"), "the data");
}

TEST(CopyFile, DestinationForms) {
  // A drive without a path, and a path without a leading backslash, start at the drive's current
  // directory; "c:rel" therefore lands in C/CUR/rel. Repeated backslashes count as one, and
  // directories that do not exist are made.
  struct Case {
    const char* typed;
    const char* copy;  // where the copy lands
  } cases[] = {
      {"c", "C/CUR/F.TXT"},         {"C:", "C/CUR/F.TXT"},        {"c:\\", "C/F.TXT"},
      {"C:\\NEW\\SUB", "C/NEW/SUB/F.TXT"}, {"C:\\\\TWO\\\\\\DEEP\\", "C/TWO/DEEP/F.TXT"},
      {"c:rel", "C/CUR/rel/F.TXT"},
      // 表 ends in the byte 5Ch: a closing backslash is still added, and the folder is made whole.
      {"C:\\\x95\x5c", "C/表/F.TXT"}, {"C:\\\x95\x5c\\\x95\x5c", "C/表/表/F.TXT"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    Copier c;
    c.Put("A/F.TXT", "f");
    c.tree.Folder("C/CUR");
    c.Start();
    // Drive C gets a current directory other than its root; otherwise "C:" and "c:\" would lead to
    // the same place and the cases could not tell them apart.
    ASSERT_EQ(c.run->Dos().ChangeDirectory("C:\\CUR"), kDosOk);
    c.Type(std::string(k.typed) + "\r");
    EXPECT_EQ(c.Copy("A:\\F.TXT", "F.TXT"), CopyResult::kCopied);
    EXPECT_EQ(c.Content(k.copy), "f");
    EXPECT_EQ(c.Beeps(), 0);
  }
}

TEST(CopyFile, RefusedDestinationsBeepAndAskAgain) {
  Copier c;
  c.Put("A/F.TXT", "f");
  c.Start();
  // Two colons, no colon second, an absent drive, a digit: each refused; ESC then cancels.
  c.Type("a:b:c\r");
  // A refused entry stays in the line. These two keys empty it, as otherwise the next entry would
  // be added to the old text.
  c.machine->TypeAssignedKey(kAssignLeft, {kKeyShift});
  c.machine->TypeAssignedKey(kAssignDelete, {kKeyShift});
  c.Type("ab\r");
  c.machine->TypeAssignedKey(kAssignLeft, {kKeyShift});
  c.machine->TypeAssignedKey(kAssignDelete, {kKeyShift});
  c.Type("q:\\x\r");
  c.machine->TypeAssignedKey(kAssignLeft, {kKeyShift});
  c.machine->TypeAssignedKey(kAssignDelete, {kKeyShift});
  c.Type("1\r");
  // An empty entry gives back the default.
  c.machine->TypeAssignedKey(kAssignLeft, {kKeyShift});
  c.machine->TypeAssignedKey(kAssignDelete, {kKeyShift});
  c.Type("\r\x1b");
  EXPECT_EQ(c.Copy("A:\\F.TXT", "F.TXT", "C:\\DEFAULT"), CopyResult::kCancelled);
  // One beep for each of the four refused entries and one for the empty entry; the ESC that
  // cancels makes none.
  EXPECT_EQ(c.Beeps(), 5);
  EXPECT_EQ(c.Row(), " copy to > C:\\DEFAULT");
  EXPECT_EQ(c.Files().size(), 1u);
}

// The prompt starts on C, and the keys step through the remaining drives, so UP goes from B to D
// without stopping at C.
TEST(CopyFile, UpAndDownOfferTheOtherDrives) {
  Copier c;
  c.Put("A/DIR/F.TXT", "f");
  c.Start();
  c.machine->TypeAssignedKey(kAssignUp);  // A:
  c.machine->TypeAssignedKey(kAssignUp);  // B:
  c.machine->TypeAssignedKey(kAssignUp);  // D:
  c.machine->TypeAssignedKey(kAssignDown);  // B:
  c.machine->TypeAssignedKey(kAssignDown);  // A:
  c.Type("\r");
  EXPECT_EQ(c.Copy("A:\\DIR\\F.TXT", "F.TXT", "C:\\DEFAULT"), CopyResult::kCopied);
  // The line ends up as "A:", whose current directory is the root, so the copy lands beside DIR
  // and not on the source.
  EXPECT_EQ(c.Content("A/F.TXT"), "f");
}

TEST(CopyFile, APathThroughAFileIsRefusedWithItsMessage) {
  Copier c;
  c.Put("A/F.TXT", "f");
  // A file stands where the path needs a directory, so SUB cannot be made below it. The prompt
  // then comes back, and the ESC typed ahead leaves it.
  c.Put("C/NEW", "a file");
  c.Start();
  c.Type("C:\\NEW\\SUB\r\x1b");
  EXPECT_EQ(c.Copy("A:\\F.TXT", "F.TXT"), CopyResult::kCancelled);
  EXPECT_EQ(c.Beeps(), 1);
  // The closing backslash went; the message stood for 35 retraces.
  EXPECT_EQ(c.Row(), " copy to > C:\\NEW\\SUB");
  EXPECT_GE(c.machine->VsyncCount(), 35);
  EXPECT_EQ(c.Content("C/NEW"), "a file");
  EXPECT_FALSE(c.Exists("C/NEW/SUB"));
}

TEST(CopyFile, TheMessagesShowUnderThePrompt) {
  // The not-enough-space line, read while it stands.
  Copier c(64 * 1024);
  if (!c.small->Mounted()) GTEST_SKIP() << c.small->WhyNot();
  c.Put("A/BIG.BIN", std::string(200 * 1024, 'b'));
  c.Start();
  std::string shown;
  // The first retrace falls while the message is being shown; afterwards the prompt takes the
  // screen back, so the row could not be read once Copy has returned.
  c.machine->AtVsync(1, [&](ScriptMachine& m) { shown = m.Screen().RowText(m.Screen().CursorRow()); });
  c.Type("C:\\\r\x1b");
  EXPECT_EQ(c.Copy("A:\\BIG.BIN", "BIG.BIN"), CopyResult::kCancelled);
  EXPECT_EQ(shown, " --- Not enough space ---");
  EXPECT_TRUE(std::filesystem::is_empty(c.tree.Path("C")));
}

// The source has the time kOld in every case, so an existing time of kOld - 100 is older, kOld is
// equal and kNew is newer. U copies only over the strictly older one. Result and content are
// checked together, since a cancelled or stopped copy must also leave the existing file as it was.
struct SameName {
  const char* what;
  std::string keys;
  std::time_t existing;  // modification time of the file already there
  CopyResult result;
  std::string content;  // of C/OUT/F.TXT afterwards
};

TEST(CopyFile, TheSameNameQuestion) {
  const SameName cases[] = {
      {"O overwrites", "o", kNew, CopyResult::kCopied, "source"},
      {"U copies over an older file", "u", kOld - 100, CopyResult::kCopied, "source"},
      {"U leaves a newer file", "u", kNew, CopyResult::kCancelled, "existing"},
      {"U leaves a file of the same time", "u", kOld, CopyResult::kCancelled, "existing"},
      {"Return is U", "\r", kOld - 100, CopyResult::kCopied, "source"},
      {"Return is U for a newer file", "\r", kNew, CopyResult::kCancelled, "existing"},
      {"A cancels", "a", kNew, CopyResult::kCancelled, "existing"},
      {"Q cancels", "q", kNew, CopyResult::kCancelled, "existing"},
      {"ESC stops", "\x1b", kNew, CopyResult::kStopped, "existing"},
      {"Ctrl-C stops", "\x03", kNew, CopyResult::kStopped, "existing"},
      {"other keys are passed by", "xz1o", kNew, CopyResult::kCopied, "source"},
  };
  for (const SameName& k : cases) {
    SCOPED_TRACE(k.what);
    Copier c;
    c.Put("A/F.TXT", "source", kOld);
    c.Put("C/OUT/F.TXT", "existing", k.existing);
    c.Start();
    std::string question;
    // The question is caught whenever a key is about to be read, as this is when it is sure to
    // stand complete on the cursor's row.
    c.machine->OnKeyRead([&](ScriptMachine& m) {
      std::string row = m.Screen().RowText(m.Screen().CursorRow());
      if (row.find("Already") != std::string::npos) question = row;
    });
    c.Type("C:\\OUT\r" + k.keys);
    EXPECT_EQ(c.Copy("A:\\F.TXT", "F.TXT"), k.result);
    EXPECT_EQ(c.Content("C/OUT/F.TXT"), k.content);
    EXPECT_EQ(question, " [Already Existing] Update,Overwrite,Rename,cAncel ? U");
    EXPECT_EQ(c.Content("A/F.TXT"), "source");
    // Just the source and the one file in OUT: no answer may leave a further file behind.
    EXPECT_EQ(c.Files().size(), 2u);
  }
}

// U copies only over a file known to be older: one whose details cannot be read (its folder
// may be listed but its entries not looked at) is left alone, as a newer one is.
TEST(CopyFile, UpdateLeavesAFileWhoseTimeCannotBeRead) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  Copier c;
  c.Put("A/F.TXT", "source", kNew);
  // The existing file is in fact older than the source, so U would replace it if its time could be
  // read. That it survives shows that an unknown time counts as not older.
  c.Put("C/OUT/F.TXT", "existing", kOld);
  ASSERT_EQ(chmod(c.tree.Root().c_str(), 0755), 0);
  ASSERT_EQ(chmod(c.tree.Path("C/OUT").c_str(), 0644), 0);  // listed, but no entry may be looked at
  // Giving up root cannot be undone within a process, so the copy runs in a child. The files are
  // made beforehand, while the process still has the rights to do so.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, because after setuid the process may no longer change it. The
    // child leaves by _exit so that it neither runs the destructor that cleans up the parent's
    // tree nor goes on with the other tests. Status 10 means the user could not be changed, 11
    // that the copy gave another result.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    c.Start();
    c.Type("C:\\OUT\ru");
    _exit(c.Copy("A:\\F.TXT", "F.TXT") == CopyResult::kCancelled ? 0 : 11);
  }
  int status = 0;
  waitpid(child, &status, 0);
  chmod(c.tree.Path("C/OUT").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(c.Content("C/OUT/F.TXT"), "existing");
  EXPECT_EQ(c.Files().size(), 2u);
}

// The rename line starts with the name that is taken. "F.TXT" and "G.TXT" have five characters
// each, so five backspaces clear it before the new name is typed.
TEST(CopyFile, RenameGivesANewNameAndAsksAgainForOneThatExists) {
  Copier c;
  c.Put("A/F.TXT", "source");
  c.Put("C/F.TXT", "first");
  c.Put("C/G.TXT", "second");
  c.Start();
  // R; the new name G.TXT exists too, so the question comes again; R; H.TXT.
  c.Type("C:\\\rr\x08\x08\x08\x08\x08G.TXT\rr\x08\x08\x08\x08\x08H.TXT\r");
  EXPECT_EQ(c.Copy("A:\\F.TXT", "F.TXT"), CopyResult::kCopied);
  EXPECT_EQ(c.Content("C/H.TXT"), "source");
  EXPECT_EQ(c.Content("C/F.TXT"), "first");
  EXPECT_EQ(c.Content("C/G.TXT"), "second");
}

TEST(CopyFile, RenameEndings) {
  // Ctrl-C at the rename line gives kCancelled, although at the same-name question it gives
  // kStopped. In the other two cases the question returns, and the closing "a" answers it.
  struct Case {
    const char* what;
    std::string keys;
    CopyResult result;
  } cases[] = {
      // An empty name becomes the old one again, with a beep; the question follows.
      {"empty", "r\x08\x08\x08\x08\x08\ra", CopyResult::kCancelled},
      {"Ctrl-C", "r\x03", CopyResult::kCancelled},
      // ESC asks the question again.
      {"ESC", "r\x1b" "a", CopyResult::kCancelled},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Copier c;
    c.Put("A/F.TXT", "source");
    c.Put("C/F.TXT", "first");
    c.Start();
    c.Type("C:\\\r" + k.keys);
    EXPECT_EQ(c.Copy("A:\\F.TXT", "F.TXT"), k.result);
    EXPECT_EQ(c.Files().size(), 2u);
  }
}

TEST(CopyFile, TheSourcesOwnPlaceGoesStraightToRename) {
  // The first two forms name the source's own folder. The last two name the root of the same
  // drive, where another F.TXT stands; that also leads to the rename line without the same-name
  // question.
  for (const char* typed : {"A:\\DIR\\", "a:\\dir", "A:\\", "A:"}) {
    SCOPED_TRACE(typed);
    Copier c;
    c.Put("A/DIR/F.TXT", "source");
    c.Put("A/F.TXT", "other");
    c.Start();
    std::string typedDir = typed;
    // Tells the forms with DIR from those for the root by length: "a:\dir" has 6 characters, "A:\"
    // only 3.
    bool inDir = typedDir.size() > 3;
    std::string renameRow;
    c.machine->OnKeyRead([&](ScriptMachine& m) {
      std::string row = m.Screen().RowText(m.Screen().CursorRow());
      // Only the first sight of the rename line is kept, before the typed keys change the name in
      // it.
      if (row.find("Rename") != std::string::npos && renameRow.empty()) renameRow = row;
      EXPECT_EQ(row.find("Already"), std::string::npos);
    });
    c.Type(typedDir + "\r\x08\x08\x08\x08\x08" "F2.TXT\r");
    EXPECT_EQ(c.Copy("A:\\DIR\\F.TXT", "F.TXT"), CopyResult::kCopied);
    EXPECT_EQ(renameRow, "  Rename > F.TXT");
    EXPECT_EQ(c.Content(inDir ? "A/DIR/F2.TXT" : "A/F2.TXT"), "source");
    EXPECT_EQ(c.Content("A/DIR/F.TXT"), "source");
    EXPECT_EQ(c.Content("A/F.TXT"), "other");
  }
}

TEST(CopyFile, EscAtRenameInTheSourcesOwnPlaceGoesBackToTheDestination) {
  Copier c;
  c.Put("A/DIR/F.TXT", "source");
  c.Start();
  // No same-name question came before the rename line here, so ESC has none to return to and leads
  // back to the destination. That line still holds A:\DIR, which the next two keys clear.
  c.Type("A:\\DIR\r\x1b");
  c.machine->TypeAssignedKey(kAssignLeft, {kKeyShift});
  c.machine->TypeAssignedKey(kAssignDelete, {kKeyShift});
  c.Type("C:\r");
  EXPECT_EQ(c.Copy("A:\\DIR\\F.TXT", "F.TXT"), CopyResult::kCopied);
  EXPECT_EQ(c.Content("C/F.TXT"), "source");
}

TEST(CopyFile, ContinuousCopyRemembersTheDestinationAndTheFirstAnswer) {
  Copier c;
  for (const char* name : {"ONE.TXT", "TWO.TXT", "THREE.TXT"}) c.Put(std::string("A/") + name, std::string("new ") + name);
  // ONE and THREE exist and are newer than their sources, so only overwriting replaces them, not
  // updating. TWO does not exist and raises no question, which shows that the answer given for ONE
  // lasts past it until THREE.
  c.Put("C/OUT/ONE.TXT", "old one", kNew);
  c.Put("C/OUT/THREE.TXT", "old three", kNew);
  c.Start();
  SearchSettings& s = c.run->settings;
  // kAskCopyTarget makes the first copy ask for its destination although the mode is on. The copy
  // clears the flag again, so the following ones use the path it stored.
  s.actionFlags |= kContinuousCopy | kAskCopyTarget;
  c.Type("C:\\OUT\ro");
  EXPECT_EQ(c.Copy("A:\\ONE.TXT", "ONE.TXT"), CopyResult::kCopied);
  // The path is stored with a closing backslash, though it was typed without one.
  EXPECT_EQ(std::string(s.copyPath.view()), "C:\\OUT\\");
  EXPECT_FALSE(s.HasAction(kAskCopyTarget));
  EXPECT_TRUE(s.HasAction(kCopyAnswerSet));
  EXPECT_EQ(s.copyAnswer, 'o');
  // No key is typed from here on.
  c.run->console.NewLine();
  EXPECT_EQ(c.Copy("A:\\TWO.TXT", "TWO.TXT"), CopyResult::kCopied);
  EXPECT_EQ(c.Row(), " copy to > C:\\OUT\\");
  c.run->console.NewLine();
  EXPECT_EQ(c.Copy("A:\\THREE.TXT", "THREE.TXT"), CopyResult::kCopied);
  EXPECT_EQ(c.Content("C/OUT/ONE.TXT"), "new ONE.TXT");
  EXPECT_EQ(c.Content("C/OUT/TWO.TXT"), "new TWO.TXT");
  EXPECT_EQ(c.Content("C/OUT/THREE.TXT"), "new THREE.TXT");
}

TEST(CopyFile, EscAtTheDestinationEndsContinuousCopy) {
  Copier c;
  c.Put("A/F.TXT", "f");
  c.Start();
  c.run->settings.actionFlags |= kContinuousCopy | kAskCopyTarget;
  c.Type("\x1b");
  EXPECT_EQ(c.Copy("A:\\F.TXT", "F.TXT"), CopyResult::kCancelled);
  // Both flags must go: with the mode still on, the next file would be treated as part of the run
  // that was just cancelled.
  EXPECT_FALSE(c.run->settings.HasAction(kContinuousCopy));
  EXPECT_FALSE(c.run->settings.HasAction(kAskCopyTarget));
}

TEST(CopyFile, APresetDestinationAndAnswerAskNothing) {
  // As option XCOPYOK gives them: the first copy already goes to the target path.
  Copier c;
  c.Put("A/F.TXT", "new");
  c.Put("C/T/F.TXT", "old", kNew);
  c.Start();
  SearchSettings& s = c.run->settings;
  // kAskCopyTarget is left out, so even the first copy takes copyPath as it stands. The existing
  // file is newer, so its new content shows that the preset 'o' was used.
  s.actionFlags |= kContinuousCopy | kCopyAnswerSet;
  s.copyAnswer = 'o';
  s.copyPath.Assign("C:\\T\\");
  EXPECT_EQ(c.Copy("A:\\F.TXT", "F.TXT"), CopyResult::kCopied);
  EXPECT_EQ(c.Content("C/T/F.TXT"), "new");
}

TEST(CopyFile, ARememberedDestinationWithoutADriveIsAskedFor) {
  Copier c;
  c.Put("A/F.TXT", "f");
  c.Start();
  SearchSettings& s = c.run->settings;
  s.actionFlags |= kContinuousCopy;
  // A stored path without a colon is refused like a typed one, with a beep. It then stands in the
  // prompt, so it has to be cleared before C: is typed.
  s.copyPath.Assign("NOWHERE");
  c.machine->TypeAssignedKey(kAssignLeft, {kKeyShift});
  c.machine->TypeAssignedKey(kAssignDelete, {kKeyShift});
  c.Type("C:\r");
  EXPECT_EQ(c.Copy("A:\\F.TXT", "F.TXT"), CopyResult::kCopied);
  EXPECT_EQ(c.Content("C/F.TXT"), "f");
  EXPECT_EQ(c.Beeps(), 1);
}

TEST(CopyFile, TheFloppyWaitWantsAWritableDisk) {
  Copier c;
  c.Put("A/F.TXT", "f");
  c.Start();
  ScriptDosFiles& files = c.machine->Files();
  files.OverrideDiskState(1, DiskState::kWriteProtected);
  std::vector<std::string> rows;
  auto look = [&](ScriptMachine& m) { rows.push_back(m.Screen().RowText(m.Screen().CursorRow())); };
  c.machine->AtVsync(3, look);
  // A ready disk after the warning is not taken until the disk has been out.
  c.machine->AtVsync(5, [&](ScriptMachine&) { files.OverrideDiskState(1, DiskState::kReady); });
  // The disk has been ready for three retraces by now, yet the warning stands and nothing is
  // written. Reporting the drive as not ready plays the part of taking the disk out, which the
  // wait needs to see first.
  c.machine->AtVsync(8, [&](ScriptMachine& m) {
    look(m);
    EXPECT_FALSE(c.Exists("B/F.TXT"));
    files.OverrideDiskState(1, DiskState::kNotReady);
  });
  c.machine->AtVsync(10, look);
  // Without an override the drive reports its own state again, which ends the wait and lets the
  // copy go on.
  c.machine->AtVsync(12, [&](ScriptMachine&) { files.OverrideDiskState(1, std::nullopt); });
  c.Type("B:\\\r");
  EXPECT_EQ(c.Copy("A:\\F.TXT", "F.TXT"), CopyResult::kCopied);
  EXPECT_EQ(c.Content("B/F.TXT"), "f");
  EXPECT_EQ(rows, (std::vector<std::string>{" Write Protected ...", " Write Protected ...",
                                            Sjis(" ---  ドライブ待機中  ---")}));
  EXPECT_EQ(c.Beeps(), 1);
}

TEST(CopyFile, TheFloppyWaitEndsWithEscOrStop) {
  struct Case {
    int key;
    CopyResult result;
  } cases[] = {{kKeyEsc, CopyResult::kCancelled}, {kKeyStop, CopyResult::kCancelled}, {kKeyQ, CopyResult::kCancelled}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    Copier c;
    c.Put("A/F.TXT", "f");
    c.Start();
    c.machine->Files().OverrideDiskState(1, DiskState::kNotReady);
    // ESC goes back to the prompt, where the same ESC cancels; STOP and Q cancel at once.
    c.machine->AtVsync(4, [&](ScriptMachine& m) {
      // An ESC that is typed can be seen as held during the wait and is still there for the prompt
      // to read afterwards. The other keys only need to be held, since they end the copy without
      // another prompt.
      if (k.key == kKeyEsc) {
        m.TypeKeys("\x1b");
      } else {
        m.HoldKey(k.key);
      }
    });
    c.Type("B:\\\r");
    EXPECT_EQ(c.Copy("A:\\F.TXT", "F.TXT"), k.result);
    EXPECT_FALSE(c.Exists("B/F.TXT"));
  }
}

TEST(CopyFile, AnUnformattedFloppyIsRefused) {
  Copier c;
  c.Put("A/F.TXT", "f");
  c.Start();
  c.machine->Files().OverrideDiskState(1, DiskState::kUnformatted);
  // A key typed ahead would count as held: the ESC for the prompt comes after the message.
  c.machine->AtVsync(50, [](ScriptMachine& m) { m.TypeKeys("\x1b"); });
  c.Type("B:\\\r");
  EXPECT_EQ(c.Copy("A:\\F.TXT", "F.TXT"), CopyResult::kCancelled);
  // The count shows that the hook with the ESC has run, so the copy was cancelled from the prompt
  // after the message and not earlier.
  EXPECT_GE(c.machine->VsyncCount(), 50);
  EXPECT_EQ(c.Beeps(), 1);
  // The whole screen is searched, because by now the cursor is on the prompt and no longer on the
  // message.
  std::vector<std::string> lines = c.machine->Utf8Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "   未フォーマットディスク."), lines.end());
}

TEST(CopyFile, AFileOntoItselfThroughAnotherDriveIsRefused) {
  Copier c;
  c.Put("A/DIR/F.TXT", "source", kOld);
  c.Put("A/DIR/OTHER.TXT", "other", kOld);
  c.Start();
  auto before = c.Files();
  struct stat st;
  ASSERT_EQ(stat(c.tree.Path("A/DIR/F.TXT").c_str(), &st), 0);
  // Replacing the file by a renamed copy would keep its content and time but change its inode, so
  // the number is remembered to rule that out as well.
  const ino_t inode = st.st_ino;
  // D:\DIR is the source's folder under another drive letter. The drives differ, so the copy gets
  // as far as the same-name question; even the answer "o" must not let it write.
  c.Type("D:\\DIR\ro");
  EXPECT_EQ(c.Copy("A:\\DIR\\F.TXT", "F.TXT"), CopyResult::kStopped);
  EXPECT_EQ(c.Files(), before);
  // Never opened for writing nor replaced: the very same file.
  ASSERT_EQ(stat(c.tree.Path("A/DIR/F.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode);
  EXPECT_EQ(c.MTime("A/DIR/F.TXT"), kOld);
  EXPECT_EQ(c.Beeps(), 1);
}

TEST(CopyFile, AFullDiskMidwayLeavesNoPartialCopyAndTheOldFileWhole) {
  // The 18 MiB source fits on the empty 20 MiB disk, so the check for free space lets the copy
  // begin and the failure can only come while it is writing.
  Copier c(20 << 20);
  if (!c.small->Mounted()) GTEST_SKIP() << c.small->WhyNot();
  c.Put("A/BIG.BIN", std::string(18 << 20, 'n'));
  c.Put("A/KEEP.TXT", "keep");
  c.Put("C/BIG.BIN", "the old copy");
  c.Put("C/KEEP.TXT", "keep too");
  c.Start();
  auto before = c.Files();
  // Once the copy has written a good part, something else fills the disk.
  bool filled = false;
  // The copy polls the keyboard while it runs, which gives the test a way to act in the middle of
  // it. Once 10 MiB are in use, 8 MiB more are written; about 2 MiB are then left for the 8 MiB
  // still to be copied. The flag makes this happen once.
  c.machine->OnKeyPoll([&](ScriptMachine&, int) {
    struct statvfs vfs;
    if (filled || statvfs(c.tree.Path("C").c_str(), &vfs) != 0) return;
    if ((vfs.f_blocks - vfs.f_bfree) * vfs.f_frsize < (10u << 20)) return;
    filled = true;
    std::ofstream filler(c.tree.Path("C/FILLER"), std::ios::binary);
    std::string block(1 << 20, 'f');
    for (int i = 0; i < 8; ++i) filler.write(block.data(), block.size());
  });
  c.Type("C:\\\ro");
  EXPECT_EQ(c.Copy("A:\\BIG.BIN", "BIG.BIN"), CopyResult::kStopped);
  EXPECT_TRUE(filled);
  // The filler is the test's own file and must go before the trees are compared. What is left has
  // to match the start exactly: the old BIG.BIN whole and no partial file.
  std::filesystem::remove(c.tree.Path("C/FILLER"));
  EXPECT_EQ(c.Files(), before);
  EXPECT_EQ(c.Beeps(), 1);
}

TEST(CopyFile, StopDuringTheCopyLeavesNothing) {
  Copier c;
  c.Put("A/BIG.BIN", std::string(17 << 20, 's'));
  c.Start();
  // STOP is down before the copy starts. The prompt still takes the typed destination, and the key
  // takes effect once the data is being copied.
  c.machine->HoldKey(kKeyStop);
  c.Type("C:\\\r");
  EXPECT_EQ(c.Copy("A:\\BIG.BIN", "BIG.BIN"), CopyResult::kStopped);
  EXPECT_TRUE(std::filesystem::is_empty(c.tree.Path("C")));
}

TEST(CopyData, KeepsTheSourceAndReportsWhatCannotBeDone) {
  Copier c;
  c.Put("A/F.TXT", "f", kOld);
  c.Start();
  EXPECT_EQ(CopyData(*c.run, "A:\\F.TXT", "C:\\G.TXT"), PathResult::kDone);
  EXPECT_EQ(c.MTime("C/G.TXT"), kOld);
  EXPECT_EQ(CopyData(*c.run, "A:\\MISSING.TXT", "C:\\H.TXT"), PathResult::kRefused);
  // Unlike CopyFile, CopyData makes no directories, so a missing target folder is a refusal.
  EXPECT_EQ(CopyData(*c.run, "A:\\F.TXT", "C:\\NO\\H.TXT"), PathResult::kRefused);
  // D:\F.TXT is the source itself under its other drive letter; the content check below shows that
  // it was not emptied.
  EXPECT_EQ(CopyData(*c.run, "A:\\F.TXT", "D:\\F.TXT"), PathResult::kRefused);
  EXPECT_EQ(c.Content("A/F.TXT"), "f");
  // Only F.TXT and its copy G.TXT exist: none of the three refused calls has left a target behind.
  EXPECT_EQ(c.Files().size(), 2u);
}

}  // namespace
}  // namespace venko::testing
