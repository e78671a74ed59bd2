#include "finder/run_driver.h"

#include <cstring>
#include <string>

#include "common/sjis.h"
#include "finder/command_line.h"
#include "finder/command_tail.h"
#include "finder/copy_paths.h"
#include "finder/filter_values.h"
#include "finder/key_input.h"
#include "finder/list_file.h"
#include "finder/messages.h"
#include "finder/quick_search.h"
#include "finder/run.h"
#include "finder/totals.h"
#include "finder/unreadable.h"
#include "finder/walk.h"
#include "pc98/background.h"
#include "pc98/keyboard.h"
#include "finder/path_text.h"

namespace venko {

namespace {

// The parse's view of the machine.
class MachineParseEnvironment : public ParseEnvironment {
 public:
  explicit MachineParseEnvironment(Run& run) : run_(run) {}
  int CurrentDrive() override { return run_.Dos().CurrentDrive(); }
  std::string CurrentDirectory(int drive) override {
    char dir[64] = "";
    // A failed call gives an empty string, so the parse gets no exception and no half-filled
    // buffer.
    if (run_.Dos().GetCurrentDirectory(drive, dir) != kDosOk) return {};
    return dir;
  }
  bool PathExists(const char* dosPath) override {
    std::uint8_t attribute = 0;
    // Existence is judged by whether DOS can give the attributes; their value is not looked at.
    return run_.Dos().GetAttributes(dosPath, &attribute) == kDosOk;
  }
  const char* GetEnv(std::string_view name) override { return run_.machine.GetEnv(name); }
  std::uint16_t Today() override {
    DosDate today = run_.machine.Today();
    return PackDate(today.year, today.month, today.day);
  }

 private:
  // Borrowed, not owned: the environment is a local of StartUp, and the Finder that holds the Run
  // outlives it.
  Run& run_;
};

// The random numbers of the random mode: the DOS C runtime's generator.
class RandomNumbers {
 public:
  void Seed(std::uint32_t seed) { state_ = seed; }
  int Next() {
    // The product is meant to wrap at 32 bits, so the state must stay an unsigned 32-bit value.
    // From state 1 the next state is 22695478, whose upper half gives 346 as the first number;
    // results lie in 0..32767.
    state_ = state_ * 22695477u + 1u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

 private:
  std::uint32_t state_ = 1;
};

// The null test comes first because an unset variable arrives here as a null pointer.
bool Printable(const char* value) { return value && sjis::BeginsWithPrintableAscii(value); }

// The first bytes of a text, at most max, without half a double-byte character.
std::string_view CutWhole(std::string_view text, std::size_t max) {
  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t next = end + sjis::CharLength(text, end);
    if (next > max) break;
    end = next;
  }
  return text.substr(0, end);
}

// Drive numbers count from 0, so 0 gives A and 15 gives P, the last entry of the drive table.
char DriveLetter(int drive) { return static_cast<char>('A' + drive); }

// Everything the drive loop and the run loop keep between passes.
struct RunLoopState {
  // True while the waiting text stands on the screen, so that the repeated passes of DriveSearch
  // print it only once.
  bool waitShown = false;
  int memoryIndex = 0;
  int randomIndex = 0;
  // One bit for each pattern already drawn in random mode; eight bits are enough because
  // kMaxWalkPatterns is 8. Raising that limit means widening this field.
  std::uint8_t usedSet = 0;
  RandomNumbers random;
  // The patterns of the command line; in memory and random mode each run searches one.
  WalkPattern allPatterns[kMaxWalkPatterns];
  int allPatternCount = 0;
};

class Finder {
 public:
  Finder(Machine& machine, const CustomBlock& block) : run_(machine, block) {}

  int Main();

 private:
  void PrepareMachine();
  void TakeProgramNames();
  void MarkOptionsOnly();
  void StartUp(const std::vector<const char*>& words);
  [[noreturn]] void Refuse(int errorCode);
  void OpenList();
  void ShowRegisteredUse(const std::vector<const char*>& words);
  void ShowModeBanner();
  void WriteTitle(std::uint16_t colour, const char* name);
  void ShowNotReady(int drive);
  void ShowSearchTarget();
  void ShowFilters();
  void RunLoop();
  void NextRunPatterns();
  void UseSinglePattern(int index);
  void AppendAllPatterns(bool blankAfterSingle);
  void DriveSearch();
  void PathSearch();
  void SearchDrive(int drive);

  Run run_;
  RunLoopState loop_;
};

// The order matters: the default settings come first, then the program names, the drive table and
// the parse, each building on what the earlier steps left in run_.
int Finder::Main() {
  Console& console = run_.console;
  Machine& machine = run_.machine;
  console.Write(text::kBanner);
  console.Write(text::kCreditLine);
  console.Write("\r\n");
  // The first argument is the program itself, so a size of 1 means nothing was typed. The machine
  // is still untouched here, and returning without FinishRun leaves nothing to put back.
  if (machine.Arguments().size() <= 1) {
    console.Write(kUsageText);
    machine.Present();
    return 1;
  }
  try {
    PrepareMachine();
    TakeProgramNames();
    BuildDriveTable(run_);
    MarkOptionsOnly();
    CommandTail tail;
    BuildCommandTail(machine.Arguments(), tail);
    if (PreprocessCommandLine(run_, tail) == kPreprocessStop) {
      console.Write("\r\n");
      // The background fade-in of StartUp has not happened yet, so the flag is set before
      // FinishRun passes it to the fade-out.
      run_.settings.runFlags |= kNoGraphics;
      FinishRun(run_);
      return 1;
    }
    std::vector<const char*> words = SplitWords(tail);
    StartUp(words);
    RunLoop();
    FinishRun(run_);
    // Read only after FinishRun, which sets failed when the list file turns out incomplete.
    return run_.failed ? 1 : 0;
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
}

// The break key off, the cursor off, and the settings' start values; FinishRun puts the
// machine back from here on.
void Finder::PrepareMachine() {
  IgnoreBreak(run_.machine);
  run_.console.CursorOff();
  // Without this mark FinishRun would leave the break key and the cursor switched off.
  run_.machineChanged = true;
  run_.currentDrive = run_.Dos().CurrentDrive();
  SearchSettings& settings = run_.settings;
  settings.commandProcessor.Assign("a:command.com");
  settings.listPath.Assign("A:");
  // This assignment replaces the whole word, so it has to come before MarkOptionsOnly and the
  // other steps that add run flags.
  settings.runFlags = RunFlags(BlockFlags(run_.block));
}

// The program names of the block, each replaced by its environment variable when that is set
// and begins with a printable character; the command processor likewise from COMSPEC. A
// value is taken whole or not at all: one longer than any Linux path is not used, and
// standard error says so.
void Finder::TakeProgramNames() {
  struct Program {
    const char* variable;
    ProgramName& field;
    const char (*blockText)[kBlockTextSize];  // none for COMSPEC, whose start value is set already
  } programs[] = {
      {"EDITOR", run_.programs.editor, &run_.block.editor},
      {"PAGER", run_.programs.pager, &run_.block.pager},
      {"FILEM", run_.programs.filem, &run_.block.filem},
      {"LZH", run_.programs.lzh, &run_.block.lzh},
      {"COMSPEC", run_.settings.commandProcessor, nullptr},
  };
  for (Program& program : programs) {
    if (program.blockText) program.field.Assign(BlockText(*program.blockText));
    const char* value = run_.machine.GetEnv(program.variable);
    if (!Printable(value)) continue;
    if (std::strlen(value) > kProgramNameMax) {
      BoundedText<96> note;
      note.AppendFormat("venko: %s is longer than %zu bytes and is not used", program.variable, kProgramNameMax);
      run_.machine.WriteError(note.view());
      continue;
    }
    program.field.Assign(value);
  }
}

// optionsOnly: every word typed is an option ("-", "/") or has ":" as its second character.
void Finder::MarkOptionsOnly() {
  const auto& arguments = run_.machine.Arguments();
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    bool option = !word.empty() && (word[0] == '-' || word[0] == '/');
    bool drive = word.size() >= 2 && word[1] == ':';
    if (!option && !drive) return;
  }
  run_.settings.runFlags |= kOptionsOnly;
}

// Parses the words, selects the drives, checks for conflicts and only then opens the list file and
// writes the banners, so a refused command line creates no list.
void Finder::StartUp(const std::vector<const char*>& words) {
  SearchSettings& settings = run_.settings;
  ParseResult& parse = run_.parse;
  Console& console = run_.console;

  MachineParseEnvironment environment(run_);
  // The first word is skipped, so words must hold at least one entry; with an empty vector the
  // size would wrap round.
  std::span<const char* const> list(words.data() + 1, words.size() - 1);
  ParseCommandLine(list, environment, run_.block, settings, parse);

  // The directories of a variable may lie on any drive, so each existing drive is selected;
  // PathSearch passes by elements whose drive is not.
  if (settings.HasRun(kEnvSearch)) settings.driveMask = 0xFFFF;
  for (int n = 0; n < 16; ++n) {
    DriveEntry& entry = run_.drives[n];
    // Bit n stands for drive n: a mask of 0x0005 selects A and C, provided both exist.
    if (entry.Exists() && (settings.driveMask >> n) & 1) {
      entry.selected = kSelected;
      ++parse.selectedCount;
    }
  }
  // With nothing selected the search falls back to the current drive, which PrepareMachine
  // recorded.
  if (parse.selectedCount == 0) {
    run_.drives[run_.currentDrive].selected = kSelected;
    ++parse.selectedCount;
  }

  if (settings.Has(kFileManagement)) {
    // The old assignments are saved before the editing keys replace them. The flag makes FinishRun
    // restore them, which also covers a refusal just below.
    SaveKeyAssignments(run_.machine, run_.keyAssignments);
    SetEditingKeys(run_.machine);
    run_.keyAssignmentsChanged = true;
  }

  int errorCode = CheckConflicts(settings, parse);
  if (errorCode != 0) Refuse(errorCode);

  if (settings.Has(kListFileOn)) OpenList();
  if (settings.HasRun(kRegisteredUsed)) ShowRegisteredUse(words);

  // The text starts with the sub-path and gets the patterns appended exactly once: by
  // ShowModeBanner for continuous execution, otherwise by the AppendAllPatterns call below.
  settings.fileTypeText.Assign(settings.subPath.view());
  // The full list is copied before ShowModeBanner, because UseSinglePattern overwrites
  // walkPatterns[0] and later runs still need the pattern that stood there.
  loop_.allPatternCount = settings.walkPatternCount;
  for (int i = 0; i < settings.walkPatternCount; ++i) loop_.allPatterns[i] = settings.walkPatterns[i];
  ShowModeBanner();
  if (settings.HasRun(kQuickSearch)) {
    WriteTitle(kRed, " Quick Search ");
    console.Write("\r\n");
  }
  if (!settings.HasAction(kContinuousExec)) AppendAllPatterns(false);
  // An archive search without member patterns takes every member, through one "*.*" pattern.
  if (settings.Has(kArchiveSearch) && settings.memberPatternCount == 0) {
    settings.memberPatterns[0].Assign("*.*");
    settings.memberPatternCount = 1;
  }
  ShowSearchTarget();
  ShowFilters();
  console.Write("\r\n");
  BackgroundFadeIn(run_.machine, settings.HasRun(kNoGraphics));
}

// A positive code gives a message, code 1 the usage text and the others the text of
// RefusalMessage; a negative code ends the program without one. The call never returns, since
// ProgramExit unwinds to Main.
void Finder::Refuse(int errorCode) {
  SearchSettings& settings = run_.settings;
  Console& console = run_.console;
  if (errorCode > 0) {
    console.SetColour(kRed | kColourBlink);
    console.Beep();
    if (errorCode == 1) {
      console.SetColour(kWhite);
      console.Write(kUsageText);
    } else {
      console.Write(RefusalMessage(settings, run_.parse));
    }
  }
  console.SetColour(kWhite);
  console.Write("\r\n\r\n");
  // No list file has been opened at this point, so the flag is cleared to keep FinishRun from
  // reporting one as saved. The fade-out is told to skip graphics because the fade-in has not run.
  settings.searchFlags &= ~kListFileOn;
  settings.runFlags |= kNoGraphics;
  FinishRun(run_);
  throw ProgramExit{1};
}

void Finder::OpenList() {
  SearchSettings& settings = run_.settings;
  Console& console = run_.console;
  if (!OpenListFile(run_)) {
    console.Beep();
    console.SetColour(kRed | kColourReverse);
    console.Printf(text::kListFileFailed, settings.listPath.c_str());
    console.WaitVsync(50);
    // The run goes on without a list; clearing the flag tells the rest of the finder, FinishRun
    // included, that there is none.
    settings.searchFlags &= ~kListFileOn;
    console.SetColour(kWhite);
    return;
  }
  console.SetColour(kGreen);
  console.Printf(text::kListFileOpened, settings.listPath.c_str());
  char letter = sjis::UpperAscii(settings.listPath[0]);
  // In repeat mode the disks of a floppy drive get changed during the run, so a list kept on one
  // earns a warning. The A to P test also keeps the index inside the drive table.
  if (run_.parse.repeatDrives && letter >= 'A' && letter <= 'P' && run_.drives[letter - 'A'].kind == kKindFdd) {
    console.SetColour(kRed | kColourReverse);
    console.Printf(text::kListFileFloppy, letter);
  }
  console.SetColour(kWhite);
}

void Finder::ShowRegisteredUse(const std::vector<const char*>& words) {
  Console& console = run_.console;
  WriteTitle(kYellow, text::kRegisteredTitle);
  console.SetColour(kCyan);
  console.Write(text::kRegisteredUnpack);
  for (std::size_t i = 1; i < words.size(); ++i) {
    // The byte 0x01 inside a word is shown as a blank; the other bytes go out unchanged, one at a
    // time.
    for (const char* p = words[i]; *p; ++p) console.Write(*p == '\x01' ? " " : std::string_view(p, 1));
    console.Write(" ");
  }
  console.Write(")\r\n\r\n");
}

// Every pattern in command-line order, each followed by a blank; a single pattern of an
// ordinary run stands alone.
void Finder::AppendAllPatterns(bool blankAfterSingle) {
  SearchSettings& settings = run_.settings;
  if (settings.walkPatternCount == 1 && !blankAfterSingle) {
    settings.fileTypeText.Append(settings.walkPatterns[0].view());
    return;
  }
  if (settings.walkPatternCount > 1) settings.searchFlags |= kMultiPattern;
  // Runs from the highest index down, the same direction in which memory mode steps through the
  // patterns.
  for (int i = settings.walkPatternCount - 1; i >= 0; --i) {
    settings.fileTypeText.Append(settings.walkPatterns[i].view()).Append(' ');
  }
}

// Reads from the saved list, never from walkPatterns, whose first entry it replaces. The
// multi-pattern flag goes because only one pattern is left for this run.
void Finder::UseSinglePattern(int index) {
  SearchSettings& settings = run_.settings;
  settings.walkPatterns[0] = loop_.allPatterns[index];
  settings.walkPatternCount = 1;
  settings.searchFlags &= ~kMultiPattern;
  settings.fileTypeText.Append(settings.walkPatterns[0].view());
}

void Finder::ShowModeBanner() {
  SearchSettings& settings = run_.settings;
  Console& console = run_.console;
  auto title = [&](const char* name) {
    WriteTitle(kYellow, name);
    console.SetColour(kCyan);
  };
  if (settings.HasAction(kContinuousExec)) {
    title(text::kExecTitle);
    int count = loop_.allPatternCount;
    auto memoryRepeat = [&] {
      std::int16_t times = static_cast<std::int16_t>(settings.repeatCount * count);
      settings.repeatCount = times < count ? static_cast<std::int16_t>(count) : times;
    };
    if (settings.HasAction(kExecMemory)) {
      memoryRepeat();
      loop_.memoryIndex = count - 1;
      UseSinglePattern(loop_.memoryIndex);
      console.Write("( memory");
    } else if (settings.HasAction(kExecRandom)) {
      memoryRepeat();
      DosDate today = run_.machine.Today();
      loop_.random.Seed(PackDate(today.year, today.month, today.day));
      loop_.randomIndex = count > 0 ? loop_.random.Next() % count : 0;
      UseSinglePattern(loop_.randomIndex);
      console.Write("( random");
    } else {
      AppendAllPatterns(true);
      console.Write("( standard");
    }
    if (settings.repeatCount == 0) settings.repeatCount = 1;
    if (settings.repeatCount < 0) settings.repeatCount = 32767;
    console.Printf(text::kExecTimes, settings.repeatCount);
  } else if (settings.Has(kFileManagement)) {
    if (settings.targetPath.size() > 2 && !EndsWithBackslash(settings.targetPath.view())) settings.targetPath.Append('\\');
    title(text::kManageTitle);
    if (settings.HasAction(kContinuousDelete)) {
      console.SetColour(kMagenta);
      console.Write(text::kManageDelete);
    } else if (settings.HasAction(kContinuousCopy)) {
      settings.copyPath.Assign(settings.targetPath.view());
      console.Printf(text::kManageCopy, settings.targetPath.c_str());
    } else if (settings.HasAction(kContinuousPack)) {
      console.Printf(text::kManagePack, settings.packArchive.c_str(), settings.targetPath.c_str());
      if (settings.Has(kTargetGiven)) MakeDirectories(run_, settings.targetPath);
    } else if (settings.HasAction(kExternalExec)) {
      console.Printf(text::kManageExternal, settings.externalCommand.c_str());
    } else {
      // The banner shows what the block's fields would hold; the programs run whole.
      const BoundedText<kBlockTextSize> editor(CutWhole(run_.programs.editor.view(), kBlockTextSize - 1));
      const BoundedText<kBlockTextSize> pager(CutWhole(run_.programs.pager.view(), kBlockTextSize - 1));
      console.Printf(text::kManageTools, editor.c_str(), pager.c_str(), settings.targetPath.c_str());
    }
  }
}

// A mode title between the PC-98 half-width brackets, on a line of its own.
void Finder::WriteTitle(std::uint16_t colour, const char* name) {
  Console& console = run_.console;
  console.SetColour(colour);
  console.Write(text::kOpenTitle);
  console.Write(name);
  console.Write(text::kCloseTitle);
  console.Write("\r\n");
}

void Finder::ShowNotReady(int drive) {
  BoundedText<64> line(text::kNotReadyText);
  // The letter overwrites the character at index 4 of the message, so the text must keep its drive
  // place there.
  line.Set(4, DriveLetter(drive));
  run_.console.SetColour(kRed | kColourBlink);
  run_.console.Write(line.view());
}

void Finder::ShowSearchTarget() {
  SearchSettings& settings = run_.settings;
  Console& console = run_.console;
  console.SetColour(kRed);
  if (settings.HasRun(kEnvSearch)) {
    for (int i = 0; i < 3; ++i) console.Write(text::kOpenTitle);
    console.Write(text::kEnvTitle);
    for (int i = 0; i < 3; ++i) console.Write(text::kOpenTitle);
    console.Write(" ");
    console.SetColour(kCyan);
    console.Write(run_.parse.envName.view());
  } else {
    console.Write(">>>Drive>>>");
    for (int n = 0; n < 16; ++n) {
      const DriveEntry& entry = run_.drives[n];
      // Blue marks drives left out, yellow floppy drives that are searched again after a disk
      // change, and cyan the other selected ones.
      if (entry.selected != kSelected) {
        console.SetColour(kBlue);
      } else if (run_.parse.repeatDrives && entry.kind == kKindFdd) {
        console.SetColour(kYellow);
      } else {
        console.SetColour(kCyan);
      }
      char letter = DriveLetter(n);
      console.Write(std::string_view(&letter, 1));
    }
  }
  console.Write("\r\n");
}

void Finder::ShowFilters() {
  SearchSettings& settings = run_.settings;
  Console& console = run_.console;
  if (!settings.Has(kDateFilter) && !settings.Has(kTimeFilter) && !settings.Has(kSizeFilter)) return;
  console.SetColour(kMagenta);
  auto showDate = [&](const char* format, std::uint16_t date) {
    console.Printf(format, (date >> 9) + 1980, (date >> 5) & 0x0F, date & 0x1F);
  };
  auto showTime = [&](const char* format, std::uint16_t time) {
    console.Printf(format, time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
  };
  if (settings.Has(kDateFilter)) {
    console.Write("    Date : ");
    if (settings.dateLow != 0) showDate(text::kDateLowEcho, settings.dateLow);
    if (!settings.Has(kDateExact)) showDate(text::kDateHighEcho, settings.dateHigh);
    console.Write("\r\n");
  }
  if (settings.Has(kTimeFilter)) {
    showTime(text::kTimeEcho, settings.timeLow);
    if (!settings.HasAction(kTimeExact)) showTime(text::kTimeHighEcho, settings.timeHigh);
    console.Write("\r\n");
  }
  if (settings.Has(kSizeFilter)) {
    console.Printf("    Size : %llu", static_cast<unsigned long long>(settings.sizeLow));
    if (!settings.Has(kSizeExact)) {
      console.Write(text::kWaveDash);
      if (settings.sizeHigh != kSizeOpenEnd) console.Printf("%llu", static_cast<unsigned long long>(settings.sizeHigh));
    }
    console.Write(" bytes\r\n");
  }
  if (settings.Has(kDateExact) || settings.HasAction(kTimeExact) || settings.Has(kSizeExact)) {
    settings.actionFlags &= ~kConfirmFirstDelete;
  }
}

void Finder::RunLoop() {
  SearchSettings& settings = run_.settings;
  // The body runs before the count is tested, so an ordinary run whose count is 0 still searches
  // once: 0 becomes -1 and the loop ends.
  while (true) {
    settings.fileTypeText.Append("\r\n\r\n");
    if (settings.HasRun(kEnvSearch)) {
      PathSearch();
    } else {
      DriveSearch();
    }
    --settings.repeatCount;
    if (settings.repeatCount <= 0) break;
    NextRunPatterns();
  }
}

void Finder::NextRunPatterns() {
  SearchSettings& settings = run_.settings;
  // Starts the text afresh, since the last run left its own patterns and line ends in it.
  settings.fileTypeText.Assign(settings.subPath.view());
  int count = loop_.allPatternCount;
  if (settings.HasAction(kExecMemory)) {
    // Steps down and wraps: three patterns are searched in the order 2, 1, 0, 2.
    loop_.memoryIndex = loop_.memoryIndex == 0 ? count - 1 : loop_.memoryIndex - 1;
    UseSinglePattern(loop_.memoryIndex);
  } else if (settings.HasAction(kExecRandom)) {
    // With no pattern at all, the remainder by count would divide by zero.
    if (count > 1) {
      loop_.usedSet |= static_cast<std::uint8_t>(1u << loop_.randomIndex);
      // Once each pattern has had its turn the set is emptied, which guarantees the draw below a
      // free index; otherwise it would loop for ever. The pattern just used may then come up again
      // at once.
      if (__builtin_popcount(loop_.usedSet) >= count) loop_.usedSet = 0;
      do {
        loop_.randomIndex = loop_.random.Next() % count;
      } while ((loop_.usedSet >> loop_.randomIndex) & 1);
    }
    UseSinglePattern(loop_.randomIndex);
  } else {
    AppendAllPatterns(true);
  }
}

void Finder::DriveSearch() {
  SelectWalkDetails(run_);
  ParseResult& parse = run_.parse;
  Machine& machine = run_.machine;
  Console& console = run_.console;
  while (true) {
    bool searched = false;
    for (int n = 0; n < 16; ++n) {
      DriveEntry& entry = run_.drives[n];
      if (entry.selected != kSelected) continue;
      std::uint8_t status = DriveReady(run_, n);
      if (parse.repeatDrives) {
        if (!loop_.waitShown) {
          console.SetColour(kWhite);
          console.Write("  ");
          console.SetColour(kCyan | kColourBlink | kColourReverse);
          console.Write(text::kWaitingText);
          loop_.waitShown = true;
        }
        if (status == kSenseNotReady) {
          if (entry.repeatState == kRepeatSearched) entry.repeatState = kRepeatEmptied;
          continue;
        }
        if (entry.repeatState == kRepeatSearched) continue;
      }
      console.SetColour(kWhite);
      console.ClearLine();
      if (status == kSenseNotReady) {
        if (!parse.allDrives) ShowNotReady(n);
        continue;
      }
      SearchDrive(n);
      searched = true;
      if (parse.repeatDrives) {
        loop_.waitShown = false;
        if (entry.kind == kKindFdd) {
          entry.repeatState = kRepeatSearched;
        } else {
          entry.selected = kNotSelected;
          if (--parse.selectedCount == 0) break;
        }
      }
    }
    auto stopHeld = [&] { return KeyDown(machine, kKeyEsc) || KeyDown(machine, kKeyStop) || KeyDown(machine, kKeyQ); };
    // A pass that searched nothing is the wait for a disk: a key typed meanwhile is taken.
    if (parse.repeatDrives && !searched && !stopHeld() && !TakeKeyOfWait(run_)) AbortRun(run_);
    if (stopHeld()) AbortRun(run_);
    if (!parse.repeatDrives || parse.selectedCount <= 0) return;
    // Waiting for a disk change: give the processor back between passes.
    if (!searched) console.WaitVsync(1);
  }
}

void Finder::SearchDrive(int drive) {
  SearchSettings& settings = run_.settings;
  Console& console = run_.console;
  char letter = DriveLetter(drive);
  // Built on the stack for WalkTree: drive 2 gives "C:\" with its terminator, filling all four
  // bytes.
  char rootPath[4] = {letter, ':', '\\', '\0'};
  BoundedText<64> start(text::kStartText);
  start.Set(1, letter);
  console.SetColour(kWhite);
  console.Write(start.view());
  console.Write(settings.fileTypeText.view());
  if (settings.Has(kCountOnly)) {
    BoundedText<64> searching(text::kSearchingText);
    searching.Set(5, letter);
    console.Write(" ");
    console.SetColour(kMagenta | kColourBlink | kColourReverse);
    console.Write(searching.view());
  }
  console.SetColour(kWhite);
  // A quick search goes without the format check and the EndOfUnit call of the ordinary walk,
  // which is done only when CheckFormatted gives 0.
  if (settings.HasRun(kQuickSearch)) {
    QuickSearchDrive(run_, letter);
  } else if (CheckFormatted(run_, drive) == 0) {
    WalkTree(run_, rootPath);
    EndOfUnit(run_);
  }
}

void Finder::PathSearch() {
  SearchSettings& settings = run_.settings;
  ParseResult& parse = run_.parse;
  Console& console = run_.console;
  const char* value = parse.envValue.c_str();
  const char separator = PathSeparatorOf(parse.envValue.view());
  const bool linuxForm = separator == ':';
  std::size_t position = 0;
  while (position < parse.envValue.size()) {
    DosPath element;
    position = NextPathElement(value, position, element, separator);
    // An empty element ends a DOS path; in a Linux PATH it is the current folder, which, as
    // every relative element («.», «bin»), no drive holds: it is passed by.
    if (element.empty() && !linuxForm) return;
    if (linuxForm && element[0] != '/') continue;
    // A host folder is searched as the DOS folder of the drive that holds it; one that no
    // drive holds is passed by, one whose DOS path is too long is counted as out of reach.
    if (element[0] == '/') {
      const std::string dos = run_.Dos().DosFolderOfHostPath(element.c_str());
      if (dos.empty()) continue;
      if (dos.size() > DosPath::kMaxLength - 1) {
        NoteFolderTooDeep(run_, dos);
        continue;
      }
      element.Assign(dos);
    }
    sjis::UpperText(element.data());
    // Only an element that names its drive can be searched; any other is passed by.
    char letter = element[0];
    if (element[1] != ':' || letter < 'A' || letter > 'P') continue;
    int drive = letter - 'A';
    if (run_.drives[drive].selected != kSelected) continue;
    if (DriveReady(run_, drive) == kSenseNotReady) {
      if (parse.allDrives) ShowNotReady(drive);
      continue;
    }
    console.SetColour(kWhite);
    if (CheckFormatted(run_, drive) != 0) continue;
    if (!EndsWithBackslash(element.view())) element.Append('\\');
    if (SearchPathDirectory(run_, element.c_str(), settings.fileTypeText.c_str()) == 1) EndOfUnit(run_);
  }
}

}  // namespace

// For "A:\BIN;B:\" the first call from 0 gives "A:\BIN" and position 7, the second "B:\" and 10,
// the length; a further call gives an empty element.
std::size_t NextPathElement(const char* value, std::size_t position, DosPath& element, char separator) {
  element.Clear();
  std::size_t length = std::strlen(value);
  while (position < length && value[position] != separator) element.Append(value[position++]);
  if (position < length) ++position;
  return position;
}

int RunFinder(Machine& machine, const CustomBlock& block) {
  Finder finder(machine, block);
  return finder.Main();
}

}  // namespace venko
