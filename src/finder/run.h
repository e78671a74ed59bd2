// The state of one run of the finder: the machine, the customization block, the settings,
// the totals and the drive table. The program has one; a test makes a fresh one.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "common/bounded_text.h"
#include "common/custom_block.h"
#include "finder/drive_table.h"
#include "finder/list_file.h"
#include "finder/saved_screen.h"
#include "finder/search_settings.h"
#include "finder/unreadable.h"
#include "machine/machine.h"
#include "pc98/console.h"
#include "pc98/keyboard.h"

namespace venko {

// Thrown to end the program at once with its exit status, after the summary and the restore;
// main catches it.
struct ProgramExit {
  int status;
};

// The counts and the byte total of a run. A Linux drive holds far more files and bytes than
// a PC-98 disk: nothing here wraps, and the count lines print the figures in full (their
// widths are minimums), so a run whose figures fit the original's fields reads the same.
struct SearchTotals {
  std::int64_t filesInUnit = 0;
  std::int64_t filesInRun = 0;
  std::int64_t archivesInUnit = 0;
  std::int64_t archivesInRun = 0;
  // Sizes of the files reported, less those deleted through the per-file menu.
  std::int64_t bytesInRun = 0;
};

// The program names of the block, after the environment had its say: a value of the
// environment is kept whole (see kProgramNameMax).
struct ProgramNames {
  ProgramName editor;
  ProgramName pager;
  ProgramName filem;
  ProgramName lzh;
};

class Run {
 public:
  Run(Machine& machine, const CustomBlock& block) : machine(machine), block(block), console(machine) {}

  Machine& machine;
  const CustomBlock& block;
  Console console;
  SearchSettings settings;
  ParseResult parse;
  SearchTotals totals;
  DriveTable drives;
  ProgramNames programs;
  ListFileBuffer listBuffer;
  UnreadableTally unreadable;
  KeyAssignmentArea keyAssignments;  // the user's own, while file management has the editing keys
  int currentDrive = 0;
  bool keyAssignmentsChanged = false;  // the editing keys were assigned at start
  bool machineChanged = false;  // break, cursor and the rest were changed at start
  // 1 when the per-file menu is to wait for a key after a command; registered commands and
  // their templates change it.
  std::uint16_t waitAfterCommand = 1;
  // The text screen an action of the menu saved: an end of the run inside the action puts it
  // back before the summary, so that the end stands on the user's own screen.
  std::unique_ptr<SavedTextScreen> savedScreen;
  // The lines of programs that could not be started, each noted once on standard error.
  std::set<std::string> notedStartFailures;
  // Something the run was asked for could not be done (the list file is incomplete): a run
  // that completes ends with status 1 all the same.
  bool failed = false;

  DosFiles& Dos() { return machine.Dos(); }
  WalkAhead& Ahead() { return machine.Ahead(); }
  char NotChar() const { return block.notchar; }
};

}  // namespace venko
