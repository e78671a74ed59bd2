#include "finder/copy_file.h"

#include <cstdint>

#include "common/bounded_text.h"
#include "common/sjis.h"
#include "finder/copy_paths.h"
#include "finder/drive_table.h"
#include "finder/key_input.h"
#include "finder/line_input.h"
#include "finder/messages.h"
#include "finder/run.h"
#include "machine/console_colour.h"
#include "machine/find_record.h"
#include "pc98/keyboard.h"

namespace venko {

namespace {

constexpr char kCopyTo[] = " copy to > ";
constexpr char kRenameTo[] = "  Rename > ";
constexpr char kAlreadyExisting[] = " [Already Existing] ";
constexpr char kSameNameQuestion[] = "Update,Overwrite,Rename,cAncel ? ";
constexpr char kNotEnoughSpace[] = "\r\n --- Not enough space --- ";
constexpr char kWriteProtected[] = " Write Protected ... ";
// \r\n コピー先パスが作成できません
constexpr char kCannotMakePath[] =
    "\r\n \x83R\x83s\x81[\x90\xe6\x83p\x83X\x82\xaa\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1 ";
// \r\n 同名のファイルが存在
constexpr char kSameNameFile[] = "\r\n \x93\xaf\x96\xbc\x82\xcc\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x91\xb6\x8d\xdd ";
// \r\n コピーできませんでした  (the data copy failed: a full disk, a write error, STOP)
constexpr char kCopyFailed[] =
    "\r\n \x83R\x83s\x81[\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd ";
// \r\n 同じファイルにはコピーできません  (the destination is the source itself)
constexpr char kSameFile[] =
    "\r\n \x93\xaf\x82\xb6\x83t\x83@\x83" "C\x83\x8b\x82\xc9\x82\xcd\x83R\x83s\x81[\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1 ";

constexpr std::uint16_t kRedReverse = kRed | kColourReverse;
constexpr std::uint16_t kRedBlinkReverse = kRed | kColourBlink | kColourReverse;
constexpr std::uint16_t kMagentaBlinkReverse = kMagenta | kColourBlink | kColourReverse;
constexpr int kMessageRetraces = 35;
constexpr int kUnformattedRetraces = 50;

// The data moves in pieces of this size; STOP is looked at between them.
constexpr std::uint64_t kCopyPiece = 16u << 20;

using Destination = BoundedText<64>;  // 60 typed, a colon or a closing backslash added
using NewName = BoundedText<25>;      // 24 bytes

enum class Next { kGoOn, kPrompt, kCancel };

int DriveOf(const Destination& destination) { return sjis::UpperAscii(destination[0]) - 'A'; }

bool IsDriveOnly(std::string_view text) {
  return (text.size() == 2 && text[1] == ':') || (text.size() == 3 && text[1] == ':' && text[2] == '\\');
}

bool ValidDrive(Run& run, char letter) {
  int drive = sjis::UpperAscii(letter) - 'A';
  return drive >= 0 && drive < 16 && run.drives[drive].Exists();
}

// A message under the prompt line: it stays for a while, then its line goes and the cursor
// is back on the prompt's line.
void ShowMessage(Run& run, std::uint16_t colour, const char* message, int retraces, bool beep = true) {
  if (colour) run.console.SetColour(colour);
  if (beep) run.console.Beep();
  run.console.Write(message);
  run.console.WaitVsync(retraces);
  run.machine.FlushKeyboard();
  run.console.SetColour(kWhite);
  run.console.ClearLineUp();
}

// The typed destination checked and completed; false (the text unchanged) when refused.
bool AcceptTyped(Run& run, Destination& destination, bool& driveOnly) {
  Destination checked(destination.view());
  driveOnly = false;
  if (checked.size() == 1) {
    checked.Append(':');
    driveOnly = true;
  } else if (checked[1] != ':') {
    return false;
  }
  if (!ValidDrive(run, checked[0])) return false;
  if (IsDriveOnly(destination.view())) driveOnly = true;
  if (checked.size() > 2 && !EndsWithBackslash(checked.view())) {
    checked.Append('\\');
  }
  if (NormalizePath(checked) != PathResult::kDone) return false;
  destination.Assign(checked.view());
  return true;
}

// The destination prompt, until a destination passes the first checks: kAccepted or
// kCancelled.
PromptResult AskDestination(Run& run, Destination& destination, const char* defaultPath, bool& driveOnly) {
  SearchSettings& settings = run.settings;
  int choice = 0;
  while (true) {
    run.console.ClearLine();
    run.console.SetColour(kGreen);
    run.console.Write(kCopyTo);
    run.console.SetColour(kWhite);
    EditEnd key = LineEdit(run, run.console.Column(), run.console.Row(), kPromptLimit, destination,
                           static_cast<int>(destination.size()));
    if (key == EditEnd::kCtrlC) return PromptResult::kCancelled;
    if (key == EditEnd::kEscape) {
      if (settings.HasAction(kContinuousCopy)) settings.actionFlags &= ~(kContinuousCopy | kAskCopyTarget);
      return PromptResult::kCancelled;
    }
    if (key == EditEnd::kUp || key == EditEnd::kDown) {
      StepDriveChoice(run, key, choice, defaultPath, destination.data(), destination.kCapacity);
      destination.SyncLength();
      continue;
    }
    if (destination.empty()) {
      destination.Assign(defaultPath);
      run.console.Beep();
      continue;
    }
    if (AcceptTyped(run, destination, driveOnly)) return PromptResult::kAccepted;
    run.console.Beep();
  }
}

// Waits for a writable disk in a floppy drive.
Next WaitForFloppy(Run& run, int drive) {
  Console& console = run.console;
  bool writeProtected = false;
  console.SetColour(kMagentaBlinkReverse);
  console.NewLine();
  console.Write(text::kWaitingText);
  while (true) {
    // A key typed meanwhile is taken when none of the wait's keys is held; the end of the
    // input counts as Q.
    const bool held = KeyDown(run.machine, kKeyStop) || KeyDown(run.machine, kKeyQ) || KeyDown(run.machine, kKeyEsc);
    const bool ended = !held && !TakeKeyOfWait(run);
    if (ended || KeyDown(run.machine, kKeyStop) || KeyDown(run.machine, kKeyQ)) {
      console.SetColour(kWhite);
      console.ClearLineUp();
      return Next::kCancel;
    }
    if (KeyDown(run.machine, kKeyEsc)) {
      console.SetColour(kWhite);
      console.ClearLineUp();
      return Next::kPrompt;
    }
    std::uint8_t status = DriveReady(run, drive);
    if (status == kSenseNotReady) {
      if (writeProtected) {
        writeProtected = false;
        console.ClearLine();
        console.SetColour(kMagentaBlinkReverse);
        console.Write(text::kWaitingText);
      }
    } else if (status == kSenseWriteProtected) {
      if (!writeProtected) {
        writeProtected = true;
        console.SetColour(kWhite);
        console.ClearLine();
        console.SetColour(kRedBlinkReverse);
        console.Beep();
        console.Write(kWriteProtected);
      }
    } else if (!writeProtected) {
      // A disk is in; after a write-protect warning it has to come out first.
      console.SetColour(kWhite);
      console.ClearLineUp();
      return Next::kGoOn;
    }
    // One retrace per poll: the disk status is read about sixty times a second, the
    // processor is not kept busy.
    console.WaitVsync(1);
  }
}

// The size of the source, 0 when it cannot be read (the copy itself then fails).
std::uint64_t SourceSize(Run& run, const char* fullPath) {
  DosFiles& dos = run.Dos();
  int handle = -1;
  std::uint64_t size = 0;
  if (dos.Open(fullPath, kOpenRead, &handle) != kDosOk) return 0;
  if (dos.GetFileSize(handle, &size) != kDosOk) size = 0;
  dos.Close(handle);
  return size;
}

// Makes every missing directory of the destination; false when one of them exists as a
// file.
bool MakeDestinationDirectories(Run& run, const Destination& destination) {
  if (destination.size() <= 2) return true;
  std::string_view rest = destination.view().substr(3);
  for (int k = 1;; ++k) {
    std::size_t at = SeparatorOffset(rest, k);
    if (at == std::string_view::npos) return true;
    Destination part(destination.view().substr(0, 3 + at));
    std::uint8_t attribute = 0;
    bool exists = run.Dos().GetAttributes(part.c_str(), &attribute) == kDosOk;
    if (exists && !(attribute & kAttrDirectory)) return false;
    // An existing directory makes this fail harmlessly; other failures show in the copy.
    if (!exists) run.Dos().MakeDirectory(part.c_str());
  }
}

// The checks before any data moves: the floppy, its format, the free space and the
// directories of the destination.
Next CheckDestination(Run& run, const char* fullPath, Destination& destination, bool driveOnly) {
  run.console.CursorOff();
  const int drive = DriveOf(destination);
  if (run.drives[drive].kind == kKindFdd) {
    Next next = WaitForFloppy(run, drive);
    if (next != Next::kGoOn) return next;
  }
  if (CheckFormatted(run, drive) != 0) {
    run.console.Beep();
    run.console.WaitVsync(kUnformattedRetraces);
    run.machine.FlushKeyboard();
    run.console.ClearLineUp();
    return Next::kPrompt;
  }
  // The true sizes: nothing overflows, and a same-name file that would be replaced still
  // holds its space until the copy is complete.
  std::uint64_t free = 0;
  if (run.Dos().GetFreeBytes(drive, &free) == kDosOk && SourceSize(run, fullPath) > free) {
    ShowMessage(run, kRedReverse, kNotEnoughSpace, kMessageRetraces);
    return Next::kPrompt;
  }
  if (!driveOnly) {
    if (NormalizePath(destination) != PathResult::kDone) {
      ShowMessage(run, 0, kCannotMakePath, kMessageRetraces);
      destination.Truncate(destination.size() - 1);
      return Next::kPrompt;
    }
    if (!MakeDestinationDirectories(run, destination)) {
      ShowMessage(run, kRedReverse, kSameNameFile, kMessageRetraces);
      destination.Truncate(destination.size() - 1);
      return Next::kPrompt;
    }
  }
  SearchSettings& settings = run.settings;
  if (settings.HasAction(kContinuousCopy) && settings.HasAction(kAskCopyTarget)) {
    settings.actionFlags &= ~kAskCopyTarget;
    settings.copyPath.Assign(destination.view());
  }
  return Next::kGoOn;
}

// True when path begins with prefix, a..z and A..Z alike, double-byte characters compared
// as they are.
bool StartsWithPath(std::string_view path, std::string_view prefix) {
  if (prefix.size() > path.size()) return false;
  for (std::size_t i = 0; i < prefix.size();) {
    std::size_t width = sjis::CharLength(prefix, i);
    if (width == 2) {
      if (path.substr(i, 2) != prefix.substr(i, 2)) return false;
    } else if (sjis::LowerAscii(path[i]) != sjis::LowerAscii(prefix[i])) {
      return false;
    }
    i += width;
  }
  return true;
}

// The packed modification time of an entry as one signed 32-bit number (date high, time
// low), or nothing when it cannot be read: an entry that is there but whose details cannot be
// read has no time to compare (its zeroed details would make it older than any file).
bool EntryTime(Run& run, const char* path, std::int32_t& stamp, bool* exists = nullptr) {
  FindRecord record{};
  int found = run.Dos().FindFirst(path, kAttrHidden | kAttrSystem | kAttrDirectory, record);
  if (exists) *exists = found == kDosOk;
  if (found != kDosOk) return false;
  const bool known = run.Dos().LoadDetails(record) == kDosOk;
  if (known) stamp = static_cast<std::int32_t>((static_cast<std::uint32_t>(record.date) << 16) | record.time);
  // The search is run to its end, so that its slot is free again for the walk's own.
  while (run.Dos().FindNext(record) == kDosOk) {
  }
  return known;
}

int AskSameName(Run& run) {
  Console& console = run.console;
  console.SetColour(kRed);
  console.Write(kAlreadyExisting);
  console.SetColour(kYellow);
  console.Write(kSameNameQuestion);
  console.SetColour(kWhite);
  console.Write("U");
  console.MoveTo(console.Column() - 1, console.Row());
  console.CursorOn();
  while (true) {
    run.machine.FlushKeyboard();
    int key = ReadLowerKey(run);
    switch (key) {
      case kTypedCtrlC: case kTypedCtrlF: case kTypedLeft: case kTypedReturn: case kTypedEscape:
      case 'a': case 'o': case 'q': case 'r': case 'u':
        return key;
      default:
        break;
    }
  }
}

enum class Rename { kAgain, kCancel, kPrompt };

Rename AskNewName(Run& run, NewName& newName, const char* name, bool ownPlace) {
  Console& console = run.console;
  console.SetColour(kGreen);
  console.Write(kRenameTo);
  console.SetColour(kWhite);
  EditEnd key = LineEdit(run, console.Column(), console.Row(), 24, newName, static_cast<int>(newName.size()));
  if (key == EditEnd::kAccepted) {
    if (newName.empty()) {
      newName.Assign(name);
      console.Beep();
    }
    return Rename::kAgain;
  }
  if (key == EditEnd::kCtrlC) return Rename::kCancel;
  run.settings.actionFlags &= ~kCopyAnswerSet;
  newName.Assign(name);
  return ownPlace ? Rename::kPrompt : Rename::kAgain;
}

void WaitForShiftRelease(Run& run) {
  while (KeyDown(run.machine, kKeyShift)) run.console.WaitVsync(1);
}

}  // namespace

CopyResult CopyFile(Run& run, const char* fullPath, const char* name, const char* defaultPath) {
  SearchSettings& settings = run.settings;
  Console& console = run.console;
  Destination destination(defaultPath);
  bool driveOnly = false;
  bool prompt = true;
  if (settings.HasAction(kContinuousCopy) && !settings.HasAction(kAskCopyTarget)) {
    console.SetColour(kGreen);
    console.Write(kCopyTo);
    console.SetColour(kWhite);
    console.Write(settings.copyPath.view());
    destination.Assign(settings.copyPath.view());
    driveOnly = IsDriveOnly(destination.view());
    // A remembered destination that names no drive (an option's target without one) is
    // asked for after all.
    prompt = destination.size() < 2 || destination[1] != ':' || !ValidDrive(run, destination[0]);
    if (prompt) console.Beep();
  }

  while (true) {
    if (prompt && AskDestination(run, destination, defaultPath, driveOnly) == PromptResult::kCancelled) {
      return CopyResult::kCancelled;
    }
    prompt = true;  // from here every failure goes back to the prompt
    Next next = CheckDestination(run, fullPath, destination, driveOnly);
    if (next == Next::kCancel) return CopyResult::kCancelled;
    if (next == Next::kPrompt) continue;

    NewName newName(name);
    const bool ownPlace = StartsWithPath(fullPath, destination.view());
    bool backToPrompt = false;
    while (!backToPrompt) {
      BoundedText<96> target(destination.view());
      target.Append(newName.view());
      std::int32_t existingTime = 0;
      bool exists = false;
      const bool existingTimeKnown = EntryTime(run, target.c_str(), existingTime, &exists);
      int answer = 'o';
      if (!exists) {
        answer = 0;  // nothing of that name: straight to the copy
      } else {
        console.ClearLine();
        if (ownPlace) {
          answer = 'r';
        } else if (settings.HasAction(kContinuousCopy) && settings.HasAction(kCopyAnswerSet)) {
          answer = settings.copyAnswer;
        } else {
          answer = AskSameName(run);
          if (settings.HasAction(kContinuousCopy)) {
            settings.copyAnswer = static_cast<std::uint16_t>(answer);
            settings.actionFlags |= kCopyAnswerSet;
          }
          console.ClearLine();
        }
      }
      switch (answer) {
        case kTypedCtrlC:
        case kTypedEscape:
          return CopyResult::kStopped;
        case 'a':
        case 'q':
          return CopyResult::kCancelled;
        case 'r':
        case kTypedCtrlF:
        case kTypedLeft:
          switch (AskNewName(run, newName, name, ownPlace)) {
            case Rename::kAgain: continue;
            case Rename::kCancel: return CopyResult::kCancelled;
            case Rename::kPrompt: backToPrompt = true; continue;
          }
          continue;
        case kTypedReturn:
          if (settings.HasAction(kContinuousCopy)) WaitForShiftRelease(run);
          [[fallthrough]];
        case 'u': {
          std::int32_t sourceTime = 0;
          if (!existingTimeKnown || !EntryTime(run, fullPath, sourceTime) || !(existingTime < sourceTime)) {
            return CopyResult::kCancelled;
          }
          break;
        }
        case 0:
          break;
        default:
          console.ClearLine();
          break;
      }
      CopyDataResult copied = CopyFileData(run, fullPath, target.c_str());
      console.CursorOn();
      if (copied == CopyDataResult::kDone) return CopyResult::kCopied;
      // Nothing half-written is left; the user is told, and continuous copy ends.
      ShowMessage(run, kRedReverse, copied == CopyDataResult::kSameFile ? kSameFile : kCopyFailed, kMessageRetraces);
      return CopyResult::kStopped;
    }
  }
}

CopyDataResult CopyFileData(Run& run, const char* source, const char* destination) {
  DosFiles& dos = run.Dos();
  int from = -1;
  if (dos.Open(source, kOpenRead, &from) != kDosOk) return CopyDataResult::kFailed;
  if (dos.SameFile(source, destination)) {
    dos.Close(from);
    return CopyDataResult::kSameFile;
  }
  std::uint8_t attribute = 0;
  const bool replace = dos.GetAttributes(destination, &attribute) == kDosOk;
  int to = -1;
  if (dos.CreateBeside(destination, &to, from) != kDosOk) {
    dos.Close(from);
    return CopyDataResult::kFailed;
  }
  CopyDataResult result = CopyDataResult::kDone;
  while (true) {
    std::uint64_t done = 0;
    if (dos.CopyBytes(from, to, kCopyPiece, &done) != kDosOk) {
      result = CopyDataResult::kFailed;
      break;
    }
    if (done < kCopyPiece) break;
    if (KeyDown(run.machine, kKeyStop)) {
      result = CopyDataResult::kStopped;
      break;
    }
  }
  if (result == CopyDataResult::kDone) {
    // The copy keeps the source's date and time; its attributes are not carried over.
    std::uint16_t time = 0, date = 0;
    if (dos.GetFileTime(from, &time, &date) == kDosOk) dos.SetFileTime(to, time, date);
    if (dos.PutInPlace(to, replace) != kDosOk) result = CopyDataResult::kFailed;
  } else {
    dos.Close(to);  // the unfinished file goes
  }
  dos.Close(from);
  return result;
}

PathResult CopyData(Run& run, const char* source, const char* destination) {
  return CopyFileData(run, source, destination) == CopyDataResult::kDone ? PathResult::kDone : PathResult::kRefused;
}

}  // namespace venko
