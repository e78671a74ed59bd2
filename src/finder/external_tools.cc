#include "finder/external_tools.h"

#include <cstring>

#include "common/custom_block.h"
#include "common/sjis.h"
#include "finder/action_results.h"
#include "finder/argument_list.h"
#include "finder/copy_paths.h"
#include "finder/line_input.h"
#include "finder/registered_commands.h"
#include "finder/run.h"
#include "pc98/keyboard.h"

namespace venko {

namespace {

// A program that could not be started says so on a line of its own: what stood in the way
// (the program, a file of a redirection, the shell) and why, and for a tool the variable
// that names another; the frame then waits for a key as after a command, so that the line
// is read.
// The line goes to standard error as well, once for each text, so that it is not lost
// where the saved screen never reaches the output (plain output into a file or a pipe).
void ShowStartFailure(Run& run, const ProgramOutcome& outcome, const char* variable) {
  std::string line = outcome.failedName + ": " + outcome.reason;
  if (variable) line += std::string(" (") + variable + " names another)";
  Console& console = run.console;
  if (console.Column() > 1) console.NewLine();
  console.SetColour(kRed);
  console.Write(" ");
  console.Write(line);
  console.SetColour(kWhite);
  run.waitAfterCommand = 1;
  if (run.notedStartFailures.insert(line).second) run.machine.WriteError("venko: " + line);
}

// variable: the environment variable that names the program (EDITOR, PAGER, FILEM), or none.
bool StartArguments(Run& run, const std::vector<std::string>& arguments, const char* variable = nullptr) {
  ProgramOutcome outcome = run.machine.RunProgram(arguments);
  // The child may have made, changed or removed files: listings are read again.
  run.Ahead().ForgetListings();
  if (outcome.Started()) return true;
  ShowStartFailure(run, outcome, variable);
  return false;
}

// SHIFT held as a registered or external command ends: every continuous mode ends and the
// menu asks again for this file. Gives true in that case.
bool ShiftEndsContinuousModes(Run& run) {
  if (!KeyDown(run.machine, kKeyShift)) return false;
  run.settings.actionFlags &= ~kContinuousModes;
  return true;
}

}  // namespace

bool StartCommandLine(Run& run, const CommandLineText& commandLine) {
  return StartArguments(run, SplitArguments(commandLine.view()));
}

void RunTool(Run& run, MenuFile& file, Tool tool) {
  std::vector<std::string> arguments = {run.settings.commandProcessor.c_str(), "/c"};
  const char* variable = nullptr;
  switch (tool) {
    case Tool::kEditor:
      arguments.push_back(run.programs.editor.c_str());
      arguments.push_back(FileWord(file.name));
      variable = "EDITOR";
      break;
    case Tool::kPager:
      arguments.push_back(run.programs.pager.c_str());
      arguments.push_back(FileWord(file.name));
      variable = "PAGER";
      break;
    case Tool::kFileManager:
      arguments.push_back(run.programs.filem.c_str());
      variable = "FILEM";
      break;
  }
  run.waitAfterCommand = 0;
  StartArguments(run, arguments, variable);
}

void RunShell(Run& run) {
  RestoreKeyAssignments(run.machine, run.keyAssignments);
  run.waitAfterCommand = 0;
  StartArguments(run, {run.settings.commandProcessor.c_str()});
}

bool RunScreenSaver(Run& run) {
  CommandLineText commandLine(run.settings.commandProcessor.view());
  commandLine.Append(" /C ").Append(BlockText(run.block.saver));
  return StartCommandLine(run, commandLine);
}

void RunRegisteredCommand(Run& run, MenuFile& file, ActionLine& line, std::uint8_t actionBit) {
  // The 1 asks for the first match; CommandPrompt counts the same argument upward to reach further
  // ones.
  const char* commandTemplate = FindCommand(run, actionBit, file.name, 1);
  if (!commandTemplate) {
    run.waitAfterCommand = 1;
    run.console.Beep();
    return;
  }
  ExpandedCommand expansion;
  ExpandTemplate(run, commandTemplate, expansion, file.fullPath, file.name, file.directoryText.c_str());
  line.commandLine.Append(expansion.view());
  RestoreKeyAssignments(run.machine, run.keyAssignments);
  StartCommandLine(run, line.commandLine);
  // For SHIFT+X the menu has already set leave to true; taking it back keeps the menu on this file
  // once the continuous mode has ended.
  if (ShiftEndsContinuousModes(run)) file.leave = false;
}

void RunUnpack(Run& run, MenuFile& file, ActionLine& line) {
  const char* commandTemplate = FindCommand(run, kActionUnpack, file.name, 1);
  if (!commandTemplate) {
    run.waitAfterCommand = 1;
    run.console.Beep();
    return;
  }
  ExpandedCommand expansion;
  int asksDestination =
      ExpandTemplate(run, commandTemplate, expansion, file.fullPath, file.name, file.directoryText.c_str());
  if (asksDestination == 1) {
    BoundedText<60> defaultText(run.settings.targetPath.view());
    if (PromptLine(run, " Unpack to > ", file.directoryText, defaultText.view()) == PromptResult::kCancelled) {
      run.waitAfterCommand = 0;
      return;
    }
  }
  line.commandLine.Append(expansion.view()).Append(' ').Append(file.directoryText.view());
  StartCommandLine(run, line.commandLine);
  run.console.NewLine();
}

void RunPack(Run& run, MenuFile& file, ActionLine& line) {
  SearchSettings& settings = run.settings;
  if (!settings.HasAction(kPackPending) && settings.Has(kTargetGiven)) {
    file.directoryText.Assign(settings.targetPath.view());
    run.waitAfterCommand = 0;
  } else {
    BoundedText<128> defaultText(settings.targetPath.view());
    defaultText.Append(settings.packArchive.view());
    while (true) {
      if (PromptLine(run, " Pack to > ", file.directoryText, defaultText.view()) == PromptResult::kCancelled) {
        settings.actionFlags &= ~(kContinuousPack | kPackPending);
        run.waitAfterCommand = 0;
        return;
      }
      settings.packArchive.Assign(file.directoryText.view());
      if (NormalizePath(settings.packArchive) == PathResult::kRefused) {
        run.console.ClearLine();
        continue;
      }
      break;
    }
    // An archive path without a directory part leaves the archive in the target directory.
    BoundedText<60> typed(settings.packArchive);
    SplitDirName(settings.packArchive, file.directoryText);
    if (settings.packArchive.view() == typed.view()) file.directoryText.Assign(settings.targetPath.view());
    MakeDirectories(run, file.directoryText);
    settings.targetPath.Assign(file.directoryText.view());
    settings.searchFlags |= kTargetGiven;
    settings.actionFlags &= ~kPackPending;
  }

  run.console.ClearLine();
  if (settings.packArchive.empty()) settings.packArchive.Assign("$VENKO$");
  sjis::UpperText(settings.packArchive.data());

  const char* commandTemplate = FindCommand(run, kActionPack, settings.packArchive.c_str(), 1);
  if (!commandTemplate) commandTemplate = FindCommand(run, kActionPack, "*.LZH", 1);
  BoundedText<60> keptArchive;
  bool shortened = false;
  if (commandTemplate) {
    // A suffix of more than three characters is cut to three for the command only.
    std::size_t dot = settings.packArchive.view().find('.');
    if (dot != std::string_view::npos && settings.packArchive.size() - dot > 4) {
      keptArchive = settings.packArchive;
      settings.packArchive.Truncate(dot + 4);
      shortened = true;
    }
    ExpandedCommand expansion;
    ExpandTemplate(run, commandTemplate, expansion, file.fullPath, file.name, file.directoryText.c_str());
    line.commandLine.Append(expansion.view());
    StartCommandLine(run, line.commandLine);
  }
  if (settings.HasAction(kContinuousPack)) {
    run.waitAfterCommand = 0;
    file.leave = true;
  }
  if (shortened) settings.packArchive = keptArchive;
  if (KeyDown(run.machine, kKeyShift)) settings.actionFlags &= ~(kContinuousPack | kPackPending);
}

PromptResult CommandPrompt(Run& run, CommandLineText& commandLine, std::vector<std::string>& words, const char* fullPath,
                  const char* name, const char* extension, std::uint8_t actionBit) {
  Console& console = run.console;
  int index = 0;
  // The name as a word (never an option), for the command typed in front of it.
  const std::string nameWord = FileWord(name);
  BoundedText<ExpandedCommand::kCapacity + 1> text(nameWord);
  text.Append(' ');
  while (true) {
    std::string_view ext(extension);
    bool program = ext == "COM" || ext == "EXE" || ext == "BAT";
    bool typeInFront = index == 0 && !program;
    console.SetColour(typeInFront ? kRed : kGreen);
    console.Write(" Venko > ");
    console.SetColour(kWhite);
    int cursor = typeInFront ? 0 : static_cast<int>(text.size());
    EditEnd key = LineEdit(run, console.Column(), console.Row(), kPromptLimit, text, cursor);
    if (key == EditEnd::kAccepted) {
      commandLine.Append(text.view());
      words = SplitArguments(commandLine.view());
      return PromptResult::kAccepted;
    }
    if (key == EditEnd::kCtrlC || key == EditEnd::kEscape) return PromptResult::kCancelled;
    if (key == EditEnd::kDown && index > 0) --index;
    if (key == EditEnd::kUp) ++index;
    text.Assign(nameWord);
    if (index > 0) {
      const char* commandTemplate = FindCommand(run, actionBit, name, index);
      if (commandTemplate) {
        ExpandedCommand expansion;
        ExpandTemplate(run, commandTemplate, expansion, fullPath, name, "");
        text.Assign(expansion.view());
      } else {
        index = 0;
      }
    }
    text.Append(' ');
    console.ClearLine();
  }
}

void RunExternalCommand(Run& run, MenuFile& file, ActionLine& line) {
  SearchSettings& settings = run.settings;
  Console& console = run.console;
  if (!settings.HasAction(kExternalExec)) {
    BoundedText<128> defaultText(settings.externalCommand.view());
    while (true) {
      if (PromptLine(run, " Command > ", settings.externalCommand, defaultText.view()) == PromptResult::kCancelled) {
        run.waitAfterCommand = 0;
        return;
      }
      if (!settings.externalCommand.empty()) break;
      console.ClearLine();
    }
    settings.actionFlags |= kExternalExec;
    console.ClearLine();
  }
  ExpandedCommand expansion;
  ExpandTemplate(run, settings.externalCommand.c_str(), expansion, file.fullPath, file.name,
                 file.directoryText.c_str());
  line.commandLine.Append(expansion.view());
  console.SetColour(kYellow);
  console.Write(" Venko > ");
  console.Write(expansion.view());
  console.Write("\r\n");
  console.SetColour(kWhite);
  RestoreKeyAssignments(run.machine, run.keyAssignments);
  StartCommandLine(run, line.commandLine);
  if (!ShiftEndsContinuousModes(run)) file.leave = true;
}

}  // namespace venko
