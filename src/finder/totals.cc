/*
 * Closes a search unit or the whole run on the console and reacts to keys held down while the
 * search goes on. The polls lead to AbortRun or PauseRun, and a pause can itself end in AbortRun.
 * An abort goes through FinishRun, so the summary and the restoring are done before the
 * ProgramExit exception leaves. All of it works on the shared Run, whose unit counters start again
 * here while its run counters are only read.
 */
#include "finder/totals.h"

#include "finder/list_file.h"
#include "finder/messages.h"
#include "finder/run.h"
#include "finder/unreadable.h"
#include "pc98/background.h"
#include "pc98/keyboard.h"

namespace venko {

void EndOfUnit(Run& run) {
  Console& console = run.console;
  SearchSettings& settings = run.settings;
  SearchTotals& totals = run.totals;
  run.machine.FlushKeyboard();
  if (settings.Has(kCountOnly)) console.ClearLine();
  if (totals.filesInUnit > 0) {
    console.SetColour(kGreen);
    console.Printf(text::kUnitFiles, static_cast<long long>(totals.filesInUnit));
    if (settings.Has(kArchiveSearch)) {
      console.SetColour(kMagenta);
      console.Printf(text::kUnitArchives, static_cast<long long>(totals.archivesInUnit));
    }
    console.Write("\r\n");
  } else if (totals.filesInUnit == 0) {
    console.SetColour(kRed);
    console.Write(text::kNotFound);
  }
  console.SetColour(kWhite);
  // Cleared before the poll below, which may not return. The summary of an abort reads the run
  // counters, so it loses nothing.
  totals.archivesInUnit = 0;
  totals.filesInUnit = 0;
  PollAbortAndPause(run);
}

void FinishRun(Run& run) {
  Console& console = run.console;
  SearchSettings& settings = run.settings;
  if (settings.Has(kListFileOn)) {
    bool complete = CloseListFile(run);
    console.Write("                 ");
    if (complete) {
      console.SetColour(kGreen | kColourReverse);
      console.Printf(text::kListFileSaved, settings.listPath.c_str());
    } else {
      // An incomplete list is never reported as saved: the warning of the list file instead.
      console.Beep();
      console.SetColour(kRed | kColourReverse);
      console.Printf(text::kListFileIncomplete, settings.listPath.c_str());
      run.failed = true;
    }
  }
  if (run.totals.filesInRun != 0) {
    console.SetColour(kWhite);
    console.Printf(text::kRunFiles, static_cast<long long>(run.totals.filesInRun));
    console.Printf(text::kRunBytes, static_cast<long long>(run.totals.bytesInRun));
  }
  if (settings.Has(kArchiveSearch)) {
    console.SetColour(kMagenta);
    console.Printf(text::kRunArchives, static_cast<long long>(run.totals.archivesInRun));
  }
  console.SetColour(kWhite);
  // Each flag is cleared once its state is put back, so a second call restores nothing twice.
  if (run.keyAssignmentsChanged) {
    RestoreKeyAssignments(run.machine, run.keyAssignments);
    run.keyAssignmentsChanged = false;
  }
  // A list file left open by an early end is closed even when its flag was cleared.
  CloseListFile(run);
  ReportUnreadable(run);
  if (run.machineChanged) {
    run.machine.FlushKeyboard();
    BackgroundFadeOut(run.machine, settings.HasRun(kNoGraphics));
    RestoreBreak(run.machine);
    console.CursorOn();
    run.machineChanged = false;
  }
  run.machine.Present();
}

void AbortRun(Run& run) {
  // Comes first, so that the closing text goes to the user's screen and not to one about to be
  // replaced.
  RestoreTextScreen(run.machine, run.savedScreen);
  run.console.SetColour(kWhite);
  run.console.ClearLine();
  run.console.Write(text::kQuitting);
  FinishRun(run);
  // Thrown only after FinishRun, since nothing below this point runs.
  throw ProgramExit{1};
}

void PauseRun(Run& run) {
  SearchSettings& settings = run.settings;
  // Only the continuous modes, the remembered copy answer and the external execution end; other
  // bits, such as kConfirmFirstDelete, stay set.
  settings.actionFlags &= ~(kContinuousExec | kContinuousDelete | kContinuousCopy | kCopyAnswerSet |
                            kContinuousPack | kExternalExec);
  bool quiet = settings.Has(kCountOnly);
  if (!quiet) {
    run.console.SetColour(kCyan | kColourBlink | kColourReverse);
    run.console.Write(text::kPauseText);
    run.console.SetColour(kWhite);
  }
  run.machine.Present();
  // ESC counts only while SHIFT is still down; the wait for one vertical sync paces the loop.
  while (KeyDown(run.machine, kKeyShift)) {
    if (KeyDown(run.machine, kKeyEsc)) {
      if (!quiet) run.console.ClearLine();
      AbortRun(run);
    }
    run.machine.WaitVsync(1);
  }
  if (!quiet) run.console.ClearLine();
}

void PollAbortAndPause(Run& run) {
  // The mask must name every key tested below, or a press of a key left out could be passed over.
  if (!run.machine.KeysWorthReading(KeyByteBit(kKeyQ) | KeyByteBit(kKeyStop) | KeyByteBit(kKeyShift))) return;
  // Tested before SHIFT, so Q and SHIFT held together abort.
  if (KeyDown(run.machine, kKeyQ) || KeyDown(run.machine, kKeyStop)) AbortRun(run);
  if (KeyDown(run.machine, kKeyShift)) PauseRun(run);
}

void PollQuit(Run& run) {
  if (!run.machine.KeysWorthReading(KeyByteBit(kKeyQ))) return;
  if (KeyDown(run.machine, kKeyQ)) AbortRun(run);
}

}  // namespace venko
