#include "finder/file_menu.h"

#include <algorithm>
#include <memory>

#include "common/custom_block.h"
#include "common/sjis.h"
#include "finder/action_results.h"
#include "finder/copy_file.h"
#include "finder/delete_file.h"
#include "finder/external_tools.h"
#include "finder/key_input.h"
#include "finder/path_text.h"
#include "finder/run.h"
#include "finder/saved_screen.h"
#include "finder/totals.h"
#include "pc98/background.h"
#include "pc98/help_screen.h"
#include "pc98/keyboard.h"

namespace venko {

namespace {

// Keys as the menu reads them (lower case; the editing keys send their assigned codes,
// keyboard.h).
constexpr int kNoKey = -1;
constexpr int kYenKey = '\\';
constexpr int kCaretKey = '^';
constexpr int kBarKey = '|';

constexpr char kMenuPrompt[] = "(C)opy,(D)el,e(X)ec,Editor,Type,Unpack,S+Path,Quit ? ";
constexpr char kPressAnyKey[] = "\r\n\x89\xbd\x82\xa9\x83L\x81[\x82\xf0\x89\x9f\x82\xb5\x82\xc4\x89\xba\x82\xb3\x82\xa2.";  // 何かキーを押して下さい.

// Waits until SHIFT is let go, one retrace at a time.
void WaitForShiftRelease(Run& run) {
  while (KeyDown(run.machine, kKeyShift)) run.console.WaitVsync(1);
}

// The saver the block is delivered with names a PC-98 program that Linux does not have (its
// sz is an unrelated ZMODEM sender): while the block holds that text, the saver is the
// blank screen.
// (No copy of the delivered block is kept for the comparison: a second signature in the
// executable would mislead the customizer.)
bool DeliveredSaver(const CustomBlock& block) { return BlockText(block.saver) == kDeliveredSaver; }

// The screen saver of the idle wait: the saver command on a saved screen, or the screen
// blanked until a key is held; the key that ends it is flushed away. A saver that cannot
// be started leaves its line and the wait for a key on the saved screen.
void ScreenSaver(Run& run) {
  Machine& machine = run.machine;
  Console& console = run.console;
  bool noGraphics = run.settings.HasRun(kNoGraphics);
  BackgroundFadeOut(machine, noGraphics);
  std::unique_ptr<SavedTextScreen> saved;
  if (!BlockText(run.block.saver).empty() && !DeliveredSaver(run.block)) saved = SaveTextScreen(machine);
  if (saved) {
    if (!RunScreenSaver(run)) {
      console.SetColour(kCyan);
      console.Write(kPressAnyKey);
      console.SetColour(kWhite);
      machine.FlushKeyboard();
      while (!AnyKeyDown(machine, 14)) console.WaitVsync(1);
    }
    RestoreTextScreen(machine, saved);
  } else {
    console.GraphicsOff();
    console.TextOff();
    while (!AnyKeyDown(machine, 14)) console.WaitVsync(1);
    console.TextOn();
    console.GraphicsOn();
  }
  BackgroundOn(machine, noGraphics);
  machine.FlushKeyboard();
}

// The key wait: one retrace per poll of the held keys, the screen saver once the idle limit
// has passed. Gives the key read (lower case) or kNoKey, and the SHIFT state.
int WaitForKey(Run& run, bool& shift) {
  Machine& machine = run.machine;
  machine.FlushKeyboard();
  // The low 16 bits of swait × 50; a limit of 0 (swait 0) keeps the saver off.
  const unsigned limit = static_cast<std::uint16_t>(static_cast<std::uint16_t>(BlockSwait(run.block)) * 50u);
  unsigned retraces = 0;
  while (true) {
    run.console.WaitVsync(1);
    if (limit != 0 && retraces > limit) {
      ScreenSaver(run);
      break;
    }
    ++retraces;
    if (AnyKeyDown(machine, 14)) break;
  }
  int key = kNoKey;
  HeldModifiers held;
  if (machine.KeyWaiting()) {
    key = ReadLowerKey(run, &held);
    // The first byte of a key's sequence (SHIFT+HOME, ROLL UP) is no ESC: no key at all.
    if (key == kTypedEscape && machine.StrokeBytesLeft() > 0) key = kNoKey;
    machine.FlushKeyboard();
    shift = held.shift;
  } else {
    shift = KeyDown(machine, kKeyShift);
  }
  // A D counts only while the D key itself is down: a programmed function key or a key let
  // go before it was read is no delete.
  if (key == 'd' && !KeyDown(machine, kKeyD)) key = kNoKey;
  return key;
}

bool Accepted(int key) {
  switch (key) {
    case 'b': case 'c': case 'd': case 'e': case 'f': case 'l': case 'p': case 't': case 'u': case 'x':
    case kTypedReturn: case kTypedLeft: case kTypedUp: case kTypedHelp: case kYenKey: case kBarKey:
      return true;
    default:
      return false;
  }
}

class Menu {
 public:
  Menu(Run& run, const char* fullPath, const char* name) : run_(run) {
    file_.fullPath = fullPath;
    file_.name = name;
  }
  MenuResult Show();

 private:
  int ReadMenuKey();
  int ContinuousKey() const;
  int AutomaticKey();
  void Dispatch(int key);
  void Frame(int key);
  void Action(int key, ActionLine& line);
  void Copy();
  void Delete();
  void Help();
  void DrivePrompt();
  [[noreturn]] void PathMove();
  int FileDrive() const { return sjis::UpperAscii(file_.fullPath[0]) - 'A'; }

  Run& run_;
  MenuFile file_;
};

MenuResult Menu::Show() {
  Console& console = run_.console;
  // A found-file line wider than the screen ends inside the row below it: the menu's rows,
  // which it clears, start on a row of their own, so that the line stays whole.
  if (console.Column() != 1) console.NewLine();
  console.CursorOn();
  while (true) {
    file_.result = MenuResult::kContinue;
    file_.shift = false;
    file_.leave = false;
    // ESC held while a continuous mode runs ends it: the prompt comes back for this file.
    if (ContinuousKey() != kNoKey && KeyDown(run_.machine, kKeyEsc)) run_.settings.actionFlags &= ~kContinuousModes;
    int key = AutomaticKey();
    const bool automatic = key != kNoKey;
    if (!automatic) {
      key = ReadMenuKey();
      if (key < 0) return file_.result;  // the key itself ended the menu
    }
    Dispatch(key);
    // A file that a continuous mode's action could not take (it beeped) is left behind: the
    // run goes on with the next file rather than pressing the same key again for ever.
    if (automatic && ContinuousKey() == key) file_.leave = true;
    if (file_.leave) {
      console.CursorOff();
      return file_.result;
    }
    console.ClearLine();
  }
}

// The key that the continuous mode in force presses by itself, or kNoKey.
int Menu::ContinuousKey() const {
  const SearchSettings& settings = run_.settings;
  if (settings.HasAction(kContinuousPack)) return 'b';
  if (settings.HasAction(kContinuousDelete)) return 'd';
  if (settings.HasAction(kContinuousCopy)) return 'c';
  if (settings.HasAction(kExternalExec)) return kBarKey;
  if (settings.HasAction(kContinuousExec)) return 'x';
  return kNoKey;
}

// The continuous mode's key, pressed: SHIFT+X after SHIFT has been let go.
int Menu::AutomaticKey() {
  const int key = ContinuousKey();
  if (key == 'x') {
    WaitForShiftRelease(run_);
    file_.shift = true;
  }
  return key;
}

// Shows the prompt and reads keys until one is accepted. Gives the key, or -1 when the key
// ended the menu (file_.result holds what the walk goes on with).
int Menu::ReadMenuKey() {
  Console& console = run_.console;
  SearchSettings& settings = run_.settings;
  console.SetColour(kYellow);
  console.Write(kMenuPrompt);
  console.SetColour(kWhite);
  int key = kNoKey;
  while (true) {
    key = WaitForKey(run_, file_.shift);
    if (key == 'q' || key == kTypedCtrlC || key == kCaretKey || (key == kTypedEscape && file_.shift)) {
      console.ClearLine();
      AbortRun(run_);
    }
    if (key == 'n' || key == ' ' || key == kTypedDown || key == 's') {
      if (file_.shift || key == 's') file_.result = MenuResult::kSkipDirectory;
      console.CursorOff();
      console.ClearLine();
      return -1;
    }
    if (key == 'a') {
      settings.searchFlags &= ~kFileManagement;
      console.CursorOff();
      console.ClearLine();
      return -1;
    }
    if (key == 'b') settings.actionFlags |= kPackPending;
    if (Accepted(key)) break;
  }
  if (file_.shift) {
    if (key == 'd') {
      console.Beep();
      settings.actionFlags |= kContinuousDelete | kConfirmFirstDelete;
    } else if (key == 'c') {
      console.Beep();
      settings.actionFlags |= kContinuousCopy | kAskCopyTarget;
    } else if (key == 'b') {
      console.Beep();
      settings.actionFlags |= kContinuousPack;
    }
  } else if (key == 'p') {
    key = 't';
  }
  if (key != kTypedHelp) console.ClearLine();
  if (key == 'c' || key == 'd') WaitForShiftRelease(run_);
  return key;
}

void Menu::Dispatch(int key) {
  switch (key) {
    case kTypedHelp: Help(); break;
    case 'd': Delete(); break;
    case 'l': DrivePrompt(); break;
    case 'p': PathMove();
    case 'x':
      if (file_.shift) {
        run_.settings.actionFlags |= kContinuousExec;
        file_.leave = true;
      }
      Frame(key);
      break;
    default: Frame(key); break;
  }
}

// The frame around an action: the file's directory current, the screen saved, the
// background faded, the wait for a key after a command, and everything put back.
void Menu::Frame(int key) {
  Machine& machine = run_.machine;
  Console& console = run_.console;
  DosFiles& dos = run_.Dos();
  SearchSettings& settings = run_.settings;
  bool noGraphics = settings.HasRun(kNoGraphics);

  const int rememberedDrive = dos.CurrentDrive();
  const int fileDrive = FileDrive();
  dos.SelectDrive(fileDrive);
  BoundedText<128> directory;
  DirectoryOfPath(file_.fullPath, directory);
  char rememberedDirectory[64] = "";
  dos.GetCurrentDirectory(fileDrive, rememberedDirectory);
  if (dos.ChangeDirectory(directory.c_str()) != kDosOk) {
    // A directory DOS cannot make current (deeper than its 63 characters): a program given
    // the bare name would find another file of that name, or none. Nothing runs.
    dos.SelectDrive(rememberedDrive);
    console.Beep();
    return;
  }

  std::unique_ptr<SavedTextScreen>& saved = run_.savedScreen;
  saved = SaveTextScreen(machine);
  if (!saved) console.NewLine();
  machine.FlushKeyboard();
  run_.waitAfterCommand = 1;

  ActionLine line;
  line.commandLine.Assign(settings.commandProcessor.view()).Append(" /C ");
  std::string_view name(file_.name);
  std::size_t dot = name.find('.');
  if (dot != std::string_view::npos) line.extension.Assign(name.substr(dot + 1));

  const bool fades = key != 'c' && key != 'b';
  if (fades) BackgroundFadeOut(machine, noGraphics);
  Action(key, line);
  SetEditingKeys(machine);
  if (run_.waitAfterCommand == 1) {
    console.Beep();
    console.SetColour(kCyan);
    console.Write(kPressAnyKey);
    console.SetColour(kWhite);
    machine.FlushKeyboard();
    ReadKeyOrQuit(run_);
  }
  RestoreTextScreen(machine, saved);
  if (fades) BackgroundOn(machine, noGraphics);

  BoundedText<68> back;
  back.Append(static_cast<char>('A' + fileDrive)).Append(":\\").Append(rememberedDirectory);
  dos.ChangeDirectory(back.c_str());
  dos.SelectDrive(rememberedDrive);
}

void Menu::Action(int key, ActionLine& line) {
  switch (key) {
    case kTypedLeft:
    case kTypedUp:
    case 'x':
      if (key == 'x' && file_.shift) {
        RunRegisteredCommand(run_, file_, line, kActionContinuousCommand);
        break;
      }
      {
        std::vector<std::string> words;
        if (CommandPrompt(run_, line.commandLine, words, file_.fullPath, file_.name, line.extension.c_str(), kActionCommandPrompt) ==
            PromptResult::kCancelled) {
          run_.waitAfterCommand = 0;
        } else {
          run_.console.NewLine();
          StartCommandLine(run_, line.commandLine);
        }
      }
      break;
    case kTypedReturn: RunRegisteredCommand(run_, file_, line, file_.shift ? kActionShiftReturn : kActionReturn); break;
    case kYenKey: RunShell(run_); break;
    case 'b': RunPack(run_, file_, line); break;
    case 'c': Copy(); break;
    case 'e': RunTool(run_, file_, Tool::kEditor); break;
    case 't': RunTool(run_, file_, Tool::kPager); break;
    case 'f': RunTool(run_, file_, Tool::kFileManager); break;
    case 'u': RunUnpack(run_, file_, line); break;
    case kBarKey: RunExternalCommand(run_, file_, line); break;
    default: break;
  }
}

void Menu::Copy() {
  SearchSettings& settings = run_.settings;
  const CopyResult result = CopyFile(run_, file_.fullPath, file_.name, settings.targetPath.c_str());
  run_.console.SetColour(kWhite);
  if (result == CopyResult::kCopied) file_.result = MenuResult::kCopied;
  if (result == CopyResult::kStopped || KeyDown(run_.machine, kKeyShift)) {
    settings.actionFlags &= ~(kContinuousCopy | kCopyAnswerSet);
  }
  if (settings.HasAction(kContinuousCopy)) file_.leave = true;
  run_.waitAfterCommand = 0;
}

void Menu::Delete() {
  Console& console = run_.console;
  const DeleteResult result = DeleteWithPrompt(run_, file_.fullPath);
  console.ClearLine();
  if (result == DeleteResult::kDeleted) {
    console.SetColour(kMagenta);
    console.Write(" >");
    console.Write("del ");
    console.Write(file_.fullPath);
    console.Write("\r\n");
    console.SetColour(kWhite);
    file_.result = MenuResult::kDeleted;
    file_.leave = true;
  } else if (run_.settings.HasAction(kContinuousDelete)) {
    file_.leave = true;
  }
}

void Menu::Help() {
  Machine& machine = run_.machine;
  Console& console = run_.console;
  console.CursorOff();
  std::unique_ptr<SavedTextScreen>& saved = run_.savedScreen;
  saved = SaveTextScreen(machine);
  if (!saved) console.NewLine();
  // A view too small for the help gets it a page at a time, a key between pages.
  const int perPage = HelpLinesPerPage(machine.VisibleSize());
  for (int first = 0; first < kHelpLines; first += perPage) {
    if (first > 0) {
      ShowHelpMore(machine);
      machine.FlushKeyboard();
      ReadKeyOrQuit(run_);
      ClearHelpMore(machine);
    }
    ShowHelp(machine, file_.shift, first, std::min(perPage, kHelpLines - first));
  }
  machine.FlushKeyboard();
  ReadKeyOrQuit(run_);
  RestoreTextScreen(machine, saved);
  console.CursorOn();
}

void Menu::DrivePrompt() {
  Console& console = run_.console;
  while (true) {
    console.ClearLine();
    console.SetColour(kGreen);
    console.Write(" Drive > ");
    console.SetColour(kWhite);
    run_.machine.FlushKeyboard();
    int key = ReadLowerKey(run_);
    if (key == kTypedCtrlC || key == kTypedEscape || key == 'q') {
      console.ClearLine();
      return;
    }
    int drive = -1;
    if (key >= 'a' && key <= 'z') drive = key - 'a';
    if (key >= '1' && key <= '9') drive = key - '1';
    if (drive < 0) continue;
    if (drive < 16 && run_.drives[drive].Exists()) {
      run_.Dos().SelectDrive(drive);
      console.ClearLine();
      AbortRun(run_);
    }
    console.Beep();
  }
}

void Menu::PathMove() {
  DosFiles& dos = run_.Dos();
  dos.SelectDrive(FileDrive());
  BoundedText<128> directory;
  DirectoryOfPath(file_.fullPath, directory);
  dos.ChangeDirectory(directory.c_str());
  AbortRun(run_);
}

}  // namespace

MenuResult PerFileMenu(Run& run, const char* fullPath, const char* name) {
  Menu menu(run, fullPath, name);
  return menu.Show();
}

}  // namespace venko
