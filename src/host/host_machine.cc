#include "host/host_machine.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "common/visible_text.h"
#include "host/command_processor.h"
#include "host/host_renderer.h"
#include "host/pc98_glyphs.h"
#include "host/terminal_session.h"
#include "machine/charset.h"
#include "machine/drive_map.h"
#include "machine/key_assignments.h"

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

// Converts a host text (in the locale's code set) to the program's Shift-JIS.
std::string ToProgram(std::string_view text, bool shiftJisLocale) {
  if (shiftJisLocale) return std::string(text);
  std::string out;
  Utf8ToSjis(text, out);
  return out;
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
constexpr long kVsyncNanoseconds = 17730496;

}  // namespace

HostMachine::HostMachine(int argc, char** argv, HostUse use) {
  if (HoldClosedStandardDescriptors()) sink_.Fail(EBADF);
  std::setlocale(LC_ALL, "");
  // The threads that list folders ahead free and take memory all the time: without a pad,
  // their heaps shrink and grow again by a page at a time, a system call each.
  mallopt(M_TOP_PAD, 1 << 20);
  tzset();
  shiftJisLocale_ = GlyphCodeSetOfLocale() == GlyphCodeSet::kShiftJis;
  IgnoreBrokenPipe();

  // A working folder that is gone leaves no current drive: without VENKO_DRIVES it is drive
  // A itself, and nothing else may stand in for it.
  std::string folder = WorkingFolder();
  const int folderError = errno;
  std::vector<DriveMount> drives;
  const char* map = use == HostUse::kFinder ? std::getenv("VENKO_DRIVES") : nullptr;
  if (map && *map) {
    std::string error;
    if (!ParseDriveMap(map, drives, error)) throw std::runtime_error("VENKO_DRIVES: " + error);
    if (drives.empty()) throw std::runtime_error("VENKO_DRIVES names no drive");
  } else if (folder.empty()) {
    throw std::runtime_error(std::string("working folder: ") + std::strerror(folderError));
  } else {
    drives = DefaultDriveMap(folder);
  }
  files_ = std::make_unique<PosixDosFiles>(std::move(drives), folder);
  // VENKO_THREADS=0 lists folders on the main thread alone.
  files_->SetReadAheadThreads(use == HostUse::kFinder ? ReadAheadThreadsFrom(std::getenv("VENKO_THREADS")) : 0);

  SetTerminalKeyAssignments();
  for (int i = 0; i < argc; ++i) arguments_.push_back(ToProgram(argv[i], shiftJisLocale_));

  terminal_ = isatty(1);
  renderer_ = MakeHostRenderer(screen_, sink_, terminal_, shiftJisLocale_);
  if (use == HostUse::kFinder && terminal_ && isatty(0)) {
    session_ = std::make_unique<TerminalSession>(0, 1);
    session_->Enter();
  }
}

HostMachine::~HostMachine() { Finish(); }

void HostMachine::Finish() {
  if (finished_) return;
  finished_ = true;
  renderer_->Finish();
  SetBreakIgnored(false);
  session_.reset();
  // After the screen's last output and with the terminal given back, so that the lines
  // stand below the run's output instead of inside it.
  std::fwrite(errorText_.data(), 1, errorText_.size(), stderr);
  std::fflush(stderr);
  errorText_.clear();
}

void HostMachine::Present() { renderer_->Flush(); }

const char* HostMachine::GetEnv(std::string_view name) {
  auto cached = environment_.find(name);
  if (cached != environment_.end()) return cached->second.c_str();
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return nullptr;
  auto [it, inserted] = environment_.emplace(std::string(name), ToProgram(value, shiftJisLocale_));
  return it->second.c_str();
}

void HostMachine::WriteError(std::string_view line) {
  // Shown in the locale's code set, and never as control bytes a terminal would act on;
  // written out by Finish.
  std::string text;
  if (shiftJisLocale_) {
    text.assign(line);
  } else {
    SjisToUtf8(line, text);
  }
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
  if (terminal_) Tick();
  if (index < 0 || index >= 16) return 0;
  std::uint8_t bits = typedMatrix_[index];
  // The break key (SIGINT) and an output that is gone (a closed pipe) both stop the search in
  // order, as holding STOP does.
  constexpr int kStopByte = 0x60 >> 3;
  if (index == kStopByte && (breakPressed || sink_.Closed())) bits |= 0x01;
  return bits;
}

void HostMachine::Tick() {
  // The coarse clock costs no system call, so the searches may ask it between any two files.
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  long long ms = now.tv_sec * 1000LL + now.tv_nsec / 1000000;
  if (ms - lastTickMs_ < 40) return;
  lastTickMs_ = ms;
  if (TerminalSession::TakeRedrawRequest()) renderer_->RequestFullRedraw();
  Present();
  std::memset(typedMatrix_, 0, sizeof typedMatrix_);
  if (!session_ || !KeyWaiting()) return;
  // What a terminal without key releases can tell: a key typed since the last look counts as
  // held now. Ctrl-C is the STOP key.
  unsigned char bytes[64];
  ssize_t n = read(0, bytes, sizeof bytes);
  for (ssize_t i = 0; i < n; ++i) {
    int code = -1;
    switch (bytes[i]) {
      case 0x03: code = 0x60; break;           // STOP
      case 0x1B: code = 0x00; break;           // ESC
      case 'q': case 'Q': code = 0x10; break;  // Q
      default: break;
    }
    if (code >= 0) typedMatrix_[code >> 3] |= static_cast<std::uint8_t>(1u << (code & 7));
  }
}

bool HostMachine::KeyWaiting() {
  struct pollfd input {0, POLLIN, 0};
  return poll(&input, 1, 0) > 0 && (input.revents & POLLIN);
}

int HostMachine::ReadKey() {
  Present();
  unsigned char byte = 0;
  while (true) {
    ssize_t n = read(0, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

void HostMachine::SetBreakIgnored(bool ignored) {
  struct sigaction action {};
  action.sa_handler = ignored ? OnBreak : SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  if (!ignored) breakPressed = 0;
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

int HostMachine::RunProgram(const std::vector<std::string>& arguments) {
  Present();
  SuspendForChild();
  // The break key pressed while the child runs is the child's: the program does not stop.
  const sig_atomic_t breakBefore = breakPressed;
  CommandProcessor processor(*files_, shiftJisLocale_);
  int status = processor.Run(arguments);
  breakPressed = breakBefore;
  ResumeAfterChild();
  return status;
}

// The terminal in its normal mode for a child program, and the program's mode again after
// it, with the screen drawn anew from the model.
void HostMachine::SuspendForChild() {
  if (session_) TerminalSession::Leave();
}

void HostMachine::ResumeAfterChild() {
  if (!session_) return;
  session_->Enter();
  renderer_->RequestFullRedraw();
  Present();
}

void HostMachine::SetCursorVisible(bool visible) {
  renderer_->SetCursorVisible(visible);
  if (session_) session_->SetCursorHidden(!visible);
}

void HostMachine::WaitVsync(int count) {
  if (count <= 0) return;
  Present();
  long long total = static_cast<long long>(count) * kVsyncNanoseconds;
  struct timespec wait {static_cast<time_t>(total / 1000000000LL), static_cast<long>(total % 1000000000LL)};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

void HostMachine::Beep() { renderer_->Bell(); }

}  // namespace venko
