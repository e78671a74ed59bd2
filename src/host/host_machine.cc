#include "host/host_machine.h"

#include "disk_image/image_drives.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "common/visible_text.h"
#include "host/command_processor.h"
#include "host/host_keyboard.h"
#include "host/host_renderer.h"
#include "host/locale_text.h"
#include "host/monotonic_clock.h"
#include "host/pc98_glyphs.h"
#include "host/terminal_replies.h"
#include "host/terminal_session.h"
#include "host/terminal_sink.h"
#include "machine/charset.h"
#include "dos_view/drive_map.h"
#include "machine/key_assignments.h"
#include "machine/pc98_keys.h"
#include "machine/dos_values.h"

namespace venko {

namespace {

volatile sig_atomic_t breakPressed = 0;

void OnBreak(int) { breakPressed = 1; }

// The host working folder, or "" with errno set when it cannot be found (it was removed).
std::string WorkingFolder() {
  std::string folder(4096, '\0');
  while (!getcwd(folder.data(), folder.size())) {
    if (errno != ERANGE) return "";
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::strlen(folder.c_str()));
  return folder;
}

// A standard descriptor that is closed would go to the first file the program opens (the
// screen's lines would land in the list file): each gets /dev/null to hold its place. True
// when standard output was closed.
bool HoldClosedStandardDescriptors() {
  bool outputClosed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == 1) outputClosed = true;
    int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
  return outputClosed;
}

// The display period of the PC-98's 56.4 Hz text screen, in nanoseconds.
constexpr long long kVsyncNanoseconds = 17730496;

bool Held(const std::uint8_t* matrix, int code) { return (matrix[code >> 3] >> (code & 7)) & 1; }

// The keys that stop a listing.
bool StopHeld(const std::uint8_t* matrix) { return Held(matrix, kKeyStop) || Held(matrix, kKeyQ); }

// Whether the terminal rewraps its lines to a new width, as tmux and most terminal emulators
// do. The Linux console does not, nor does xterm itself (which names its version in
// XTERM_VERSION), unless a multiplexer (tmux, GNU screen) stands between.
bool TerminalRewrapsOnResize() {
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strncmp(term, "linux", 5) == 0) return false;
  return std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr || std::getenv("XTERM_VERSION") == nullptr;
}

}  // namespace

HostMachine::HostMachine(int argc, char** argv, HostUse use) {
  if (HoldClosedStandardDescriptors()) sink_.Fail(EBADF);
  // Only the categories the program uses: the code set (LC_CTYPE) and the system's error
  // texts (LC_MESSAGES). Each category costs files read at every start; dates, numbers and
  // sorting are the program's own.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  // The threads that list folders ahead free and take memory all the time: without a pad,
  // their heaps shrink and grow again by a page at a time, a system call each.
  mallopt(M_TOP_PAD, 1 << 20);
  SetLocalTimeZone();
  shiftJisLocale_ = GlyphCodeSetOfLocale() == GlyphCodeSet::kShiftJis;
  OpenConverters();
  IgnoreBrokenPipe();

  // A working folder that is gone leaves no current drive: without VENKO_DRIVES it is drive
  // A itself, and nothing else may stand in for it.
  std::string folder = WorkingFolder();
  const int folderError = errno;
  const char* map = use == HostUse::kFinder ? std::getenv("VENKO_DRIVES") : nullptr;
  if (map && *map) {
    std::vector<DriveMount> drives;
    std::string error;
    if (!ParseDriveMap(map, drives, error)) throw std::runtime_error("VENKO_DRIVES: " + error);
    if (drives.empty()) throw std::runtime_error("VENKO_DRIVES names no drive");
    StartDrives(std::move(drives), folder);
  } else if (folder.empty()) {
    throw std::runtime_error(std::string("working folder: ") + std::strerror(folderError));
  } else if (use == HostUse::kFinder) {
    StartDrives(DefaultDriveMap(folder), folder);
  }

  SetTerminalKeyAssignments();
  for (int i = 0; i < argc; ++i) arguments_.push_back(ProgramText(argv[i], shiftJisLocale_));

  StartTerminal(use == HostUse::kFinder);
}

HostMachine::~HostMachine() { Finish(); }

void HostMachine::StartDrives(std::vector<DriveMount> drives, const std::string& workingFolder) {
  // Drives that name disk images are served by the image view, beside the folders'.
  SplitDrives split = SplitImageDrives(drives);
  // VENKO_THREADS=0 lists folders on the main thread alone.
  files_ = std::make_unique<PosixDosFiles>(std::move(split.folders), workingFolder,
                                           ReadAheadThreadsFrom(std::getenv("VENKO_THREADS")));
  if (split.images.empty()) return;
  mixed_ = std::make_unique<MixedDosFiles>(*files_, std::make_unique<ImageDosFiles>(std::move(split.images)),
                                           std::move(split.all));
  // Host file names, written as they are (never converted from Shift-JIS).
  for (const std::string& note : split.notes) {
    errorText_ += VisibleText(note, note.size());
    errorText_.push_back('\n');
  }
}

DosFiles& HostMachine::Dos() {
  if (mixed_) return *mixed_;
  return Files();
}

PosixDosFiles& HostMachine::Files() {
  if (!files_) throw std::logic_error("the customizer's machine has no drives");
  return *files_;
}

// How the terminal is used: TERM=dumb (or none) gets plain lines and no escape sequence,
// NO_COLOR no colours and no tint. Keys are read whenever standard input is a terminal.
void HostMachine::StartTerminal(bool readKeys) {
  const char* term = std::getenv("TERM");
  const bool dumb = term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
  const bool colours = std::getenv("NO_COLOR") == nullptr;
  terminal_ = isatty(1) && !dumb;
  // Output into a pipe feeds another program of the pipeline, which may well read the same
  // terminal (a pager): its modes and keys are left to it, so that neither takes the other's
  // keys and no terminal is left in raw mode by the two saving each other's modes.
  struct stat output {};
  const bool intoPipe = !isatty(1) && fstat(1, &output) == 0 && (S_ISFIFO(output.st_mode) || S_ISSOCK(output.st_mode));
  if (readKeys && intoPipe && isatty(0)) readKeys = false;
  session_ = std::make_unique<TerminalSession>(readKeys ? 0 : -1, 1, !dumb);
  // The answers to queries come on standard input: only a terminal that is both ends is asked.
  struct stat in {}, out {};
  canQuery_ = readKeys && !dumb && TerminalSession::InputIsTerminal() && TerminalSession::ControlFd() >= 0 &&
              fstat(0, &in) == 0 && fstat(TerminalSession::ControlFd(), &out) == 0 && in.st_rdev == out.st_rdev;
  session_->Enter();
  RendererStyle style;
  style.terminal = terminal_;
  style.shiftJisLocale = shiftJisLocale_;
  style.colours = colours;
  style.rewrapsOnResize = TerminalRewrapsOnResize();
  if (terminal_) {
    terminalSink_ = std::make_unique<TerminalSink>(
        sink_, [this] { return keyboard_ && KeysReadable() ? keyboard_->Fd() : -1; },
        [this] { return StopSeenWhileWriting(); });
  }
  renderer_ = MakeHostRenderer(screen_, terminal_ ? static_cast<OutputSink&>(*terminalSink_) : sink_, style);
  tintShown_ = terminal_ && colours;
  vsyncOrigin_ = MonotonicNs();
  StartKeyboard(readKeys);
}

// Which keyboard: VENKO_KEYBOARD=kitty or legacy says so; otherwise (auto) the terminal is
// asked whether it speaks the kitty keyboard protocol. The same query asks for synchronized
// output; the device attributes end it.
void HostMachine::StartKeyboard(bool readKeys) {
  KeySource source = KeySource::kNone;
  if (readKeys) source = TerminalSession::InputIsTerminal() ? KeySource::kTerminal : KeySource::kBytes;
  const char* wanted = std::getenv("VENKO_KEYBOARD");
  const std::string_view choice = wanted ? wanted : "auto";
  const KeyboardMode mode = choice == "kitty" ? KeyboardMode::kKitty : KeyboardMode::kLegacy;
  askKeyboard_ = choice != "kitty" && choice != "legacy";
  keyboard_ = std::make_unique<HostKeyboard>(0, source, mode, keyAssignments_);
  keyboard_->SetShiftJisInput(shiftJisLocale_);
  setUpOwed_ = source == KeySource::kTerminal;
  SetUpTerminal();
  UpdateModeSequences();
}

// What the terminal speaks is asked, and the keyboard protocol switched on, once the program
// has the terminal: at the start, or for a run started in the background once it is in the
// foreground. Until then the tint is held back from the modes written at the entry, so that
// the colour asked for is the terminal's own.
void HostMachine::SetUpTerminal() {
  if (!setUpOwed_ || !TerminalSession::Entered()) return;
  setUpOwed_ = false;
  if (canQuery_ && (askKeyboard_ || terminal_)) {
    TerminalReplies replies =
        QueryTerminal(0, askKeyboard_ ? "\x1b[?u\x1b[?2026$p\x1b[c" : "\x1b[?2026$p\x1b[c", kQueryTimeoutMs);
    if (!replies.deviceAttributes) OweAnswers();
    if (askKeyboard_ && replies.keyboardProtocol) keyboard_->SetMode(KeyboardMode::kKitty);
    modes_.synchronizedOutput = terminal_ && replies.synchronizedOutput;
    renderer_->SetSynchronizedOutput(modes_.synchronizedOutput);
    keyboard_->Feed(replies.other, MonotonicMs());
  }
  // The protocol's bytes pass through tmux even though it does not answer the query.
  if (keyboard_->Mode() == KeyboardMode::kKitty && TerminalSession::ControlFd() >= 0) {
    modes_.keyboardProtocol = true;
    modes_.focusReports = true;
    TerminalSession::WriteControl(std::string(kKittyPush) + "\x1b[?1004h");
  }
  // A text pasted into the terminal comes marked, so that it is taken as text, whole.
  if (TerminalSession::ControlFd() >= 0) {
    modes_.bracketedPaste = true;
    TerminalSession::WriteControl("\x1b[?2004h");
  }
  if (backgroundWanted_) PrepareGraphicPlane();
  UpdateModeSequences();
  if (modes_.tintOn && modes_.paletteSet) WriteModes(TintSequence());
}

// A query's answers that did not come in time are still owed: they are taken out of the input
// when they come, and waited for (a while) before the terminal is given back.
void HostMachine::OweAnswers() {
  keyboard_->ExpectAnswers(1);
  answersAskedMs_ = MonotonicMs();
}

void HostMachine::TakeLateAnswers(long long nowMs) {
  if (keyboard_->AnswersOwed() && nowMs - answersAskedMs_ > kLateAnswersMs) keyboard_->StopExpectingAnswers(nowMs);
  if (const std::optional<Rgb16> colour = keyboard_->TakeLateBackground(); colour && !haveBackground_) {
    haveBackground_ = true;
    background_[0] = colour->red;
    background_[1] = colour->green;
    background_[2] = colour->blue;
    UpdateModeSequences();
  }
}

// Before the terminal is given back: answers still owed are read and dropped, so that none
// reaches the shell (the device attributes end them; a terminal that never answers costs
// the wait once, a few seconds after the query at most).
void HostMachine::DrainLateAnswers() {
  if (!keyboard_ || !KeysReadable()) return;
  while (keyboard_->AnswersOwed()) {
    const long long left = answersAskedMs_ + kLateAnswersMs - MonotonicMs();
    if (left <= 0) break;
    pollfd input{keyboard_->Fd(), POLLIN, 0};
    if (poll(&input, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
    PollKeyboard(MonotonicMs());
  }
  TakeLateAnswers(MonotonicMs());
}

void HostMachine::Finish() {
  if (finished_) return;
  finished_ = true;
  WriteLastDirectory();
  // The last output never holds the end up for long, even on a terminal that takes nothing.
  if (terminalSink_) terminalSink_->SetPatience(kLastOutputMs);
  ResumeOutput(true);
  renderer_->Finish();
  DrainLateAnswers();
  SetBreakIgnored(false);
  session_.reset();
  // After the screen's last output and with the terminal given back, so that the lines
  // stand below the run's output instead of inside it.
  std::fwrite(errorText_.data(), 1, errorText_.size(), stderr);
  std::fflush(stderr);
  errorText_.clear();
}

// A shell cannot be moved by its child: when VENKO_LASTDIR names a file, the host path of
// the directory the run ended in (the current directory of the current DOS drive) is written
// there, a plain path without a line end, for a shell function to change into. A file that
// cannot be written gives a line on standard error and the status 1: the shell function
// would otherwise stay where it is without a word.
void HostMachine::WriteLastDirectory() {
  const char* file = std::getenv("VENKO_LASTDIR");
  if (!file || !*file || !files_) return;  // the customizer has no current directory to tell
  const int drive = Dos().CurrentDrive();
  char dir[64] = "";
  if (Dos().GetCurrentDirectory(drive, dir) != kDosOk) return;
  std::string dosPath{static_cast<char>('A' + drive), ':', '\\'};
  dosPath += dir;
  std::string host = Dos().HostPath(dosPath.c_str());
  if (host.empty()) return;
  int error = 0;
  int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = errno;
  } else {
    FdSink sink(fd);
    if (!sink.Write(host)) error = sink.Error() != 0 ? sink.Error() : EPIPE;
    if (close(fd) != 0 && error == 0) error = errno;
  }
  if (error == 0) return;
  lastDirectoryFailed_ = true;
  errorText_ += "venko: VENKO_LASTDIR " + VisibleText(file, std::strlen(file)) + ": " + std::strerror(error) + "\n";
}

void HostMachine::CheckPendingSignal() {
  if (TerminalSession::PendingSignal() == 0) return;
  // A termination signal came while the program was busy: what the model shows goes out,
  // then the signal takes its course.
  if (terminalSink_) terminalSink_->SetPatience(kLastOutputMs);
  ResumeOutput(true);
  renderer_->Finish();
  TerminalSession::EndByPendingSignal();
}

void HostMachine::Present() { renderer_->Flush(); }

const char* HostMachine::GetEnv(std::string_view name) {
  auto cached = environment_.find(name);
  if (cached != environment_.end()) return cached->second.c_str();
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return nullptr;
  auto [it, inserted] = environment_.emplace(std::string(name), ProgramText(value, shiftJisLocale_));
  return it->second.c_str();
}

void HostMachine::WriteError(std::string_view line) {
  // Shown in the locale's code set, and never as control bytes a terminal would act on;
  // written out by Finish.
  const std::string text = LocaleText(line, shiftJisLocale_);
  errorText_ += VisibleText(text, text.size());
  errorText_.push_back('\n');
}

DosDate HostMachine::Today() {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  DosDate date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
  if (date.year < 1980) date = {1980, 1, 1, 2};
  if (date.year > 2107) date = {2107, 12, 31, 6};
  return date;
}

std::uint8_t HostMachine::KeyMatrixByte(int index) {
  if (TerminalSession::PendingSignal() != 0) CheckPendingSignal();
  Tick();
  if (index < 0 || index >= 16) return 0;
  std::uint8_t bits = matrix_[index] | keyboard_->TakePressed(index);
  // The break key (SIGINT) and an output that is gone (a closed pipe) both stop the search in
  // order, as holding STOP does.
  constexpr int kStopByte = 0x60 >> 3;
  if (index == kStopByte && (breakPressed || sink_.Closed())) bits |= 0x01;
  // What was pressed in this byte has been taken: until the keys are looked at again, it
  // reads what the table holds.
  const std::uint16_t bit = static_cast<std::uint16_t>(1u << index);
  quietBytes_ = matrix_[index] == 0 ? quietBytes_ | bit : quietBytes_ & ~bit;
  return bits;
}

// Between two ticks, with no signal come, a byte that read 0 and has not been looked at since
// reads 0 again, and the tick has nothing to do.
bool HostMachine::KeysWorthReading(std::uint16_t tableBytes) {
  return (tableBytes & ~quietBytes_) != 0 || tickDue_.Raised() || TerminalSession::PendingSignal() != 0 ||
         breakPressed || sink_.Closed();
}

// What the terminal did meanwhile: continued after a stop, resized, the program brought to
// the foreground.
void HostMachine::FollowTerminal() {
  if (TerminalSession::TakeRedrawRequest()) {
    if (modes_.alternateScreen) TerminalSession::WriteControl("\x1b[H");
    renderer_->RequestFullRedraw();
  }
  if (TerminalSession::TakeResize()) renderer_->Resized();
  if (!TerminalSession::Entered() && TerminalSession::TryEnter()) renderer_->RequestFullRedraw();
  SetUpTerminal();
}

// Keys may be read: scripted input always, a terminal only in the foreground.
bool HostMachine::KeysReadable() const {
  switch (keyboard_->Source()) {
    case KeySource::kBytes: return true;
    case KeySource::kTerminal: return TerminalSession::Entered();
    case KeySource::kNone: return false;
  }
  return false;
}

void HostMachine::LookAtKeys(long long nowMs) {
  if (KeysReadable()) PollKeyboard(nowMs);
  // Ctrl-Z in the kitty protocol is a key: it suspends as the terminal's own Ctrl-Z does.
  if (keyboard_->TakeSuspendRequest()) {
    Present();
    raise(SIGTSTP);
    FollowTerminal();
  }
  TakeKeyMatrix(nowMs);
}

void HostMachine::TakeKeyMatrix(long long nowMs) {
  const KeyMatrix keys = keyboard_->Matrix(nowMs);
  std::copy(keys.begin(), keys.end(), matrix_);
  quietBytes_ = 0;
}

// Reads what the terminal (or the piped keys) sent; the polls between files read the table
// again at their next look.
void HostMachine::PollKeyboard(long long nowMs) {
  keyboard_->Poll(nowMs);
  quietBytes_ = 0;
}

// Keys came while the terminal was still taking output. STOP or Q (or the break key) drop
// the output from here on and are in the key table at once, so that the search stops at its
// next look instead of after the output the terminal has not taken yet.
bool HostMachine::StopSeenWhileWriting() {
  if (breakPressed) return true;
  if (!keyboard_ || !KeysReadable()) return false;
  const long long now = MonotonicMs();
  PollKeyboard(now);
  if (!StopHeld(keyboard_->Matrix(now).data()) && !StopHeld(keyboard_->Pressed().data())) return false;
  TakeKeyMatrix(now);
  return true;
}

// After output was dropped the screen is drawn in full, once the terminal takes output again
// (at the end: within the patience the end allows).
void HostMachine::ResumeOutput(bool atEnd) {
  if (!terminalSink_ || !terminalSink_->Dropping()) return;
  if (!atEnd && !terminalSink_->CanTake()) return;
  terminalSink_->Resume();
  renderer_->RedrawAfterDrop();
}

namespace {

long long CoarseMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

}  // namespace

void HostMachine::Tick() {
  // Between two raisings of the flag nothing is due; the coarse clock then tells whether the
  // keys' turn has come.
  if (!tickDue_.Take()) return;
  const long long ms = CoarseMs();
  if (ms - lastTickMs_ < 40) return;
  lastTickMs_ = ms;
  if (keyboard_->Source() == KeySource::kNone && !terminal_) return;
  FollowTerminal();
  if (KeysReadable()) PollKeyboard(ms);
  TakeLateAnswers(ms);
  // Output dropped for a stop that did not stop the run (Q where it is no stop): it goes on.
  if (!StopHeld(keyboard_->Matrix(ms).data()) && !StopHeld(keyboard_->Pressed().data()) && !breakPressed) {
    ResumeOutput();
  }
  if (terminal_) Present();
  // The key table is taken last, after the output that may have waited for the terminal, and
  // the next tick is counted from here: the searches look at this table before it is taken
  // again, so a key pressed and released meanwhile is seen.
  const long long after = CoarseMs();
  LookAtKeys(after);
  lastTickMs_ = after;
}
bool HostMachine::KeyWaiting() {
  if (KeysReadable()) PollKeyboard(MonotonicMs());
  // The end of scripted input waits too: the read that follows ends the run in order.
  return keyboard_->ByteWaiting() || (keyboard_->Source() == KeySource::kBytes && keyboard_->Ended());
}

int HostMachine::ReadKey() {
  CheckPendingSignal();
  ResumeOutput();
  Present();
  TerminalSession::WaitScope waiting;
  while (true) {
    const long long now = MonotonicMs();
    LookAtKeys(now);
    const int byte = keyboard_->TakeByte();
    if (byte >= 0 || keyboard_->Ended()) {
      TakeKeyMatrix(now);
      keyboard_->ClearPressed();  // what was pressed meanwhile has been read as keys
      return byte;
    }
    FollowTerminal();
    Present();
    // Until input comes, the decoder's next timeout, or (in the background) a look whether
    // the program is in the foreground again.
    int timeout = -1;
    if (!KeysReadable()) {
      timeout = 40;
    } else if (const long long deadline = keyboard_->Deadline(); deadline >= 0) {
      timeout = static_cast<int>(std::clamp(deadline - now + 1, 1LL, 1000LL));
    }
    pollfd input{keyboard_->Fd(), POLLIN, 0};
    poll(&input, KeysReadable() ? 1 : 0, timeout);
  }
}

void HostMachine::FlushKeyboard() { keyboard_->Flush(); }

int HostMachine::StrokeBytesLeft() { return keyboard_->StrokeBytesLeft(); }
void HostMachine::KeyTaken() {
  keyboard_->KeyTaken();
  TakeKeyMatrix(MonotonicMs());
}

// Break ignored, SIGINT is the STOP key; otherwise it ends the program, with the terminal
// given back as for SIGTERM.
void HostMachine::SetBreakIgnored(bool ignored) {
  if (!ignored) {
    breakPressed = 0;
    TerminalSession::EndOnBreak();
    return;
  }
  struct sigaction action {};
  action.sa_handler = OnBreak;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

// The editing keys start out sending what a terminal sends for them.
void HostMachine::SetTerminalKeyAssignments() {
  static constexpr struct {
    int keyNumber;
    const char* bytes;
  } kTerminalKeys[] = {
      {kAssignRollUp, "\x1b[5~"}, {kAssignRollDown, "\x1b[6~"}, {kAssignInsert, "\x1b[2~"},
      {kAssignDelete, "\x1b[3~"}, {kAssignUp, "\x1b[A"},       {kAssignLeft, "\x1b[D"},
      {kAssignRight, "\x1b[C"},   {kAssignDown, "\x1b[B"},     {kAssignHelp, "\x1bOP"},
      {kAssignHome, "\x1b[H"},
  };
  for (const auto& key : kTerminalKeys) {
    std::uint8_t codes[kKeyAssignmentSize] = {};
    std::memcpy(codes, key.bytes, std::strlen(key.bytes));
    AssignKey(keyAssignments_, key.keyNumber, codes);
  }
}

void HostMachine::ReadKeyAssignments(std::uint8_t (&table)[kKeyAssignmentTableSize]) {
  std::memcpy(table, keyAssignments_, sizeof keyAssignments_);
}

void HostMachine::WriteKeyAssignments(const std::uint8_t (&table)[kKeyAssignmentTableSize]) {
  std::memcpy(keyAssignments_, table, sizeof keyAssignments_);
}

void HostMachine::WriteKeyAssignment(int keyNumber, const std::uint8_t (&codes)[kKeyAssignmentSize]) {
  AssignKey(keyAssignments_, keyNumber, codes);
}

ProgramOutcome HostMachine::RunProgram(const std::vector<std::string>& arguments) {
  SuspendForChild();
  // The break key pressed while the child runs is the child's: the program does not stop.
  const sig_atomic_t breakBefore = breakPressed;
  CommandProcessor processor(Dos(), shiftJisLocale_);
  ProgramOutcome outcome = processor.Run(arguments);
  // The host files made of image files for the child are its alone.
  if (mixed_) mixed_->Images().RemoveTemporaries();
  breakPressed = breakBefore;
  keyboard_->LetGo();
  ResumeAfterChild();
  return outcome;
}

void HostMachine::SuspendForChild() {
  renderer_->WriteShown();
  Present();
  TerminalSession::SuspendForChild();
}

void HostMachine::ResumeAfterChild() {
  TerminalSession::ResumeAfterChild();
  TerminalSession::TakeRedrawRequest();
  if (TerminalSession::TakeChildStopped()) mainScreenMoved_ = modes_.alternateScreen || mainScreenMoved_;
  // On the alternate screen (the program saved its screen) what the child wrote stays in
  // view, so that the wait for a key that may follow shows it, as the DOS screen did; the
  // saved screen comes back when the program restores it. On the main screen the model is
  // drawn again below the child's output.
  if (!modes_.alternateScreen) renderer_->RequestFullRedraw();
  Present();
}

void HostMachine::SetCursorVisible(bool visible) { renderer_->SetCursorVisible(visible); }

// The terminal's size as it is now, at most the screen's; plain output shows it all.
Machine::ViewSize HostMachine::VisibleSize() {
  ViewSize view;
  int columns = 0, rows = 0;
  if (terminal_ && TerminalSession::TerminalSize(1, columns, rows)) {
    view.columns = std::min(columns, TextScreen::kColumns);
    view.rows = std::min(rows, TextScreen::kRows);
  }
  return view;
}

// Sleeps to the start of the count-th vertical sync from now, on a clock that runs freely
// from the program's start: absolute deadlines, so repeated waits do not drift.
void HostMachine::WaitVsync(int count) {
  if (count <= 0) return;
  CheckPendingSignal();
  keyboard_->LetGo();
  if (session_) FollowTerminal();
  ResumeOutput();
  Present();
  TerminalSession::WaitScope waiting;
  const long long now = MonotonicNs();
  const long long elapsed = (now - vsyncOrigin_) / kVsyncNanoseconds;
  const long long deadline = vsyncOrigin_ + (elapsed + count) * kVsyncNanoseconds;
  timespec until{static_cast<time_t>(deadline / 1000000000LL), static_cast<long>(deadline % 1000000000LL)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void HostMachine::Beep() { renderer_->Bell(); }

}  // namespace venko
