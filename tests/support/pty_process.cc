/*
 * Starts a program on the slave side of a pseudo-terminal and plays the terminal on the master
 * side. A forked session leader owns the terminal, forks the program and passes its exit status
 * on, unless the program is itself the leader. No thread reads in the background: output is
 * collected and queries are answered only while Pump runs, directly or through WaitFor,
 * WaitStopped or Wait, so a program can block on a full terminal between calls. What is read is
 * appended to output_, which Answer, WaitFor and CursorVisible search.
 */
#include "support/pty_process.h"

#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace venko::testing {
namespace {

// Set only in the forked leader, before it installs the handler that reads it; in the test process
// it stays -1.
pid_t gJob = -1;

// The session leader gives the terminal to its job when told to (SIGUSR1).
void OnForeground(int) {
  // While the job has the foreground the leader is a background process, and tcsetpgrp from there
  // would stop it with SIGTTOU.
  signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(0, gJob);
}

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Runs only in a forked child, hence _exit: exit would run the handlers and flush the buffers
// copied from the test process.
[[noreturn]] void ExecJob(const std::string& program, const PtyOptions& options) {
  if (chdir(options.workingFolder.c_str()) != 0) _exit(126);
  if (options.inputNull) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    close(null);
  }
  if (!options.outputFile.empty()) {
    const int file = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, 1);
    close(file);
  }
  ExecProgram(program, options.arguments, options.environment);
}

}  // namespace

PtyProcess::PtyProcess(const std::string& program, const PtyOptions& options) : options_(options) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.columns);
  size.ws_row = static_cast<unsigned short>(options.rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
  // Without this the read loop in Pump would block once the terminal is empty.
  fcntl(master_, F_SETFL, O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  // The test process keeps slave_ open too: ModesNow and PendingInput ask through it, also after
  // the program has ended.
  tcgetattr(slave_, &before_);
  // The program's process id comes back through this pipe.
  int report[2];
  if (pipe(report) != 0) return;
  leader_ = fork();
  if (leader_ == 0) {
    close(master_);
    close(report[0]);
    // Only a session leader without a terminal can take one as its controlling terminal, so setsid
    // comes before TIOCSCTTY.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    for (int fd = 0; fd <= 2; ++fd) dup2(slave_, fd);
    if (slave_ > 2) close(slave_);
    if (options.orphaned) {
      pid_t self = getpid();
      (void)!write(report[1], &self, sizeof self);
      close(report[1]);
      ExecJob(program, options);
    }
    const pid_t child = fork();
    if (child == 0) {
      close(report[1]);
      setpgid(0, 0);
      if (options.foreground) {
        // The new process group is still in the background, where tcsetpgrp raises SIGTTOU. The
        // default is put back because an ignored signal stays ignored across exec.
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(0, getpgrp());
        signal(SIGTTOU, SIG_DFL);
      }
      ExecJob(program, options);
    }
    // Parent and child both set the group, so it exists whichever of them runs first.
    setpgid(child, child);
    gJob = child;
    signal(SIGUSR1, OnForeground);
    (void)!write(report[1], &child, sizeof child);
    close(report[1]);
    // The leader stays as the program's parent in the session and passes its end on.
    int status = 0;
    // Retried when a signal such as SIGUSR1 interrupts it. Without WUNTRACED a stopped job does
    // not end the wait.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  // With this copy closed, a child that dies before reporting gives end of file, and program_
  // becomes -1 instead of the read hanging.
  close(report[1]);
  if (read(report[0], &program_, sizeof program_) != sizeof program_) program_ = -1;
  close(report[0]);
}

PtyProcess::~PtyProcess() {
  // Once Wait has reaped the leader its process id may be in use again, so nothing is signalled
  // then. The program is normally the leader's child, so only the leader can be waited for here.
  if (!ended_ && leader_ > 0) {
    if (program_ > 0) kill(program_, SIGKILL);
    kill(leader_, SIGKILL);
    waitpid(leader_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

termios PtyProcess::ModesNow() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}

std::string PtyProcess::TerminalName() const {
  const char* name = ttyname(slave_);
  return name ? name : "";
}

bool PtyProcess::SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void PtyProcess::Answer() {
  struct Query {
    const char* text;
    bool answered;
    std::string reply;
  };
  const Query queries[] = {
      {"\x1b[?u", options_.answerKeyboardProtocol, "\x1b[?0u"},
      {"\x1b[?2026$p", options_.answerSynchronizedOutput, "\x1b[?2026;2$y"},
      {"\x1b]11;?\a", options_.answerBackground.has_value(),
       "\x1b]11;" + options_.answerBackground.value_or("") + "\x1b\\"},
      {"\x1b[c", options_.answerDeviceAttributes, "\x1b[?62;22c"},
  };
  // Answers in the order the queries were written.
  while (true) {
    std::size_t first = std::string::npos;
    const Query* next = nullptr;
    for (const Query& q : queries) {
      // A query split between two reads is not found yet; answered_ stays before it, so the next
      // call sees it whole.
      const std::size_t at = output_.find(q.text, answered_);
      if (at != std::string::npos && at < first) {
        first = at;
        next = &q;
      }
    }
    if (next == nullptr) return;
    answered_ = first + std::strlen(next->text);
    // An unanswered query has already been stepped over by answered_; otherwise the loop would
    // find it again forever.
    if (!next->answered) continue;
    if (options_.answerDelayMs > 0) {
      // The delay is the same for each answer, so the list stays in order of time and
      // SendDueAnswers need only look at the front.
      delayedAnswers_.emplace_back(NowMs() + options_.answerDelayMs, next->reply);
    } else {
      Type(next->reply);
    }
  }
}

void PtyProcess::SendDueAnswers() {
  const long long now = NowMs();
  while (!delayedAnswers_.empty() && delayedAnswers_.front().first <= now) {
    Type(delayedAnswers_.front().second);
    delayedAnswers_.erase(delayedAnswers_.begin());
  }
}

void PtyProcess::Pump(int milliseconds) {
  const long long deadline = NowMs() + milliseconds;
  if (options_.stallOutput) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return;
  }
  if (options_.readBytesPerSecond > 0) {
    PumpSlowly(deadline);
    return;
  }
  while (true) {
    SendDueAnswers();
    long long left = deadline - NowMs();
    // Sleeps no longer than the next delayed answer allows: with 100 ms left and an answer due in
    // 30, poll gets 30.
    if (!delayedAnswers_.empty()) left = std::min(left, std::max(0LL, delayedAnswers_.front().first - NowMs()));
    pollfd wait{master_, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(std::max(0LL, left))) > 0) {
      char buffer[4096];
      ssize_t n;
      while ((n = read(master_, buffer, sizeof buffer)) > 0) output_.append(buffer, static_cast<std::size_t>(n));
      Answer();
    }
    if (deadline - NowMs() <= 0) return;
  }
}

// Reads no more than the reading speed allows since the first read: in small pieces, with
// pauses, so the program finds the terminal full most of the time.
void PtyProcess::PumpSlowly(long long deadline) {
  if (readingSinceMs_ < 0) readingSinceMs_ = NowMs();
  while (true) {
    SendDueAnswers();
    const long long now = NowMs();
    // A reader held up (a loaded machine) catches up with at most a tenth of a second's
    // bytes: the terminal stays as slow as it is meant to be, never takes a burst.
    const long long burst = options_.readBytesPerSecond / 10;
    // At 10000 bytes a second, 50 ms after the start and with 300 bytes read, 500 - 300 = 200 more
    // are allowed.
    long long allowed = options_.readBytesPerSecond * (now - readingSinceMs_) / 1000 -
                        static_cast<long long>(slowlyRead_);
    if (allowed > burst) {
      // Moves the start so that the sum above gives exactly one burst: at 10000 a second with 2000
      // read, it becomes 300 ms ago, and 3000 - 2000 = 1000.
      readingSinceMs_ = now - (static_cast<long long>(slowlyRead_) + burst) * 1000 / options_.readBytesPerSecond;
      allowed = burst;
    }
    // The deadline holds also while there is always something to read.
    if (now >= deadline) return;
    if (allowed > 0) {
      char buffer[4096];
      const ssize_t n = read(master_, buffer, static_cast<std::size_t>(std::min<long long>(allowed, sizeof buffer)));
      if (n > 0) {
        output_.append(buffer, static_cast<std::size_t>(n));
        slowlyRead_ += static_cast<std::size_t>(n);
        Answer();
        continue;
      }
      // Nothing to read: the time without output does not count as reading time.
      readingSinceMs_ = now - static_cast<long long>(slowlyRead_) * 1000 / options_.readBytesPerSecond;
    }
    if (now >= deadline) return;
    pollfd wait{master_, POLLIN, 0};
    poll(&wait, 1, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool PtyProcess::WaitFor(const std::string& text, int milliseconds, std::size_t from) {
  const long long deadline = NowMs() + milliseconds;
  // Text already in the output counts at once; to wait for a repeat, pass a `from` beyond the
  // earlier one.
  while (output_.find(text, from) == std::string::npos) {
    if (NowMs() >= deadline) return false;
    Pump(20);
  }
  return true;
}

int PtyProcess::PendingInput() const {
  int count = 0;
  ioctl(slave_, FIONREAD, &count);
  return count;
}

void PtyProcess::Type(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }

void PtyProcess::Signal(int signal) {
  if (program_ > 0) kill(program_, signal);
}

void PtyProcess::BringToForeground() {
  // Needs the separate leader with its handler: with `orphaned`, leader_ is the program itself and
  // would get the SIGUSR1.
  if (leader_ > 0) kill(leader_, SIGUSR1);
}

bool PtyProcess::WaitStopped(int milliseconds) {
  const long long deadline = NowMs() + milliseconds;
  while (NowMs() < deadline) {
    // The program is usually not a child of this process, so waitpid cannot report its stop; /proc
    // can.
    std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself contain spaces or ')', so the last one
    // is sought: in "42 (a) b) T" the state is two places after it.
    const std::size_t paren = line.rfind(')');
    if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'T') {
      Pump(50);  // what it wrote before it stopped
      return true;
    }
    Pump(20);
  }
  return false;
}

int PtyProcess::Wait(int milliseconds) {
  // The leader can be reaped only once, so later calls return the remembered status.
  if (ended_) return status_;
  const long long deadline = NowMs() + milliseconds;
  while (NowMs() < deadline) {
    int status = 0;
    const pid_t done = waitpid(leader_, &status, WNOHANG);
    if (done == leader_) {
      ended_ = true;
      // Collects output still held in the terminal when the program ended.
      Pump(50);
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    Pump(20);
  }
  return -1;
}

bool PtyProcess::CursorVisible() const {
  const std::size_t hidden = output_.rfind("\x1b[?25l");
  const std::size_t shown = output_.rfind("\x1b[?25h");
  if (hidden == std::string::npos) return true;
  return shown != std::string::npos && shown > hidden;
}

}  // namespace venko::testing
