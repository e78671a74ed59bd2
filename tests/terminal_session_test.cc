#include "host/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace venko {
namespace {

// A pseudo terminal: the session runs on the slave side, the test reads the master side.
class Pty {
 public:
  Pty() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) master = slave = -1;
    if (master >= 0) fcntl(master, F_SETFL, O_NONBLOCK);
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  std::string Drain() const {
    std::string bytes;
    char buffer[256];
    ssize_t n;
    while ((n = read(master, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
  }
  tcflag_t LocalFlags() const {
    termios t{};
    tcgetattr(slave, &t);
    return t.c_lflag;
  }
  // Forks a child that enters a terminal session on the slave side and runs the body in it
  // (the child never comes back from here); gives the child's process id, -1 where none starts.
  template <typename Body>
  pid_t InSession(Body body) const {
    const pid_t child = fork();
    if (child == 0) {
      TerminalSession session(slave, slave);
      session.Enter();
      body();
      _exit(0);
    }
    return child;
  }
  int master = -1;
  int slave = -1;
};

TEST(TerminalSessionTest, EnterAndLeaveOnce) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  {
    TerminalSession session(pty.slave, pty.slave);
    TerminalSession::SetModeSequences("<enter>", "<leave>");
    session.Enter();
    // Ctrl-C and Ctrl-\ arrive as bytes; Ctrl-Z still suspends.
    EXPECT_EQ(pty.LocalFlags() & (ECHO | ICANON), 0u);
    termios mode{};
    tcgetattr(pty.slave, &mode);
    EXPECT_EQ(mode.c_cc[VINTR], _POSIX_VDISABLE);
    EXPECT_EQ(mode.c_cc[VQUIT], _POSIX_VDISABLE);
    EXPECT_NE(mode.c_cc[VSUSP], _POSIX_VDISABLE);
    EXPECT_EQ(pty.Drain(), "<enter>");
    TerminalSession::SetTail("<tail>");
    TerminalSession::Leave();
    TerminalSession::Leave();
    EXPECT_EQ(pty.Drain(), "<tail><leave>\x1b[0m\x1b[?25h");
    EXPECT_NE(pty.LocalFlags() & ICANON, 0u);
    session.Enter();  // again, as after a child program
    EXPECT_EQ(pty.Drain(), "<enter>");
  }
  // The end of the session leaves the terminal as it was.
  EXPECT_EQ(pty.Drain(), "<leave>\x1b[0m\x1b[?25h");
  EXPECT_NE(pty.LocalFlags() & (ECHO | ICANON | ISIG), 0u);
}

TEST(TerminalSessionTest, PlainTailGoesOutOnlyAtTheEnd) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    TerminalSession session(pty.slave, fds[1]);
    session.Enter();
    TerminalSession::SetTail("rows\n", true);
    TerminalSession::Leave();  // a suspend: the rows stay for the end
    session.Enter();
  }
  close(fds[1]);
  char buffer[16];
  EXPECT_EQ(read(fds[0], buffer, sizeof buffer), 5);
  close(fds[0]);
}

TEST(TerminalSessionTest, SuspendForAChildGivesTheTerminalAndJobControlBack) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  TerminalSession session(pty.slave, pty.slave);
  TerminalSession::SetModeSequences("<enter>", "<leave>", "<leave for child>", "<enter after child>");
  session.Enter();
  pty.Drain();
  TerminalSession::SuspendForChild();
  EXPECT_EQ(pty.Drain(), "<leave for child>\x1b[0m\x1b[?25h");
  EXPECT_NE(pty.LocalFlags() & (ECHO | ICANON), 0u);
  struct sigaction action {};
  sigaction(SIGTSTP, nullptr, &action);
  EXPECT_EQ(action.sa_handler, SIG_DFL);
  sigaction(SIGINT, nullptr, &action);
  EXPECT_EQ(action.sa_handler, SIG_IGN);
  TerminalSession::ResumeAfterChild();
  EXPECT_TRUE(TerminalSession::TakeRedrawRequest());
  EXPECT_EQ(pty.Drain(), "<enter after child>");
  EXPECT_EQ(pty.LocalFlags() & (ECHO | ICANON), 0u);
  sigaction(SIGTSTP, nullptr, &action);
  EXPECT_NE(action.sa_handler, SIG_DFL);
  sigaction(SIGINT, nullptr, &action);
  EXPECT_NE(action.sa_handler, SIG_IGN);
}

// A terminal that takes no output (its reader stalled) never holds the leave up: the
// program ends within a second of SIGTERM, even while blocked writing to it.
TEST(TerminalSessionTest, StalledTerminalDoesNotHoldUpTheEnd) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  const pid_t child = pty.InSession([&] {
    TerminalSession::SetTail(std::string(4000, 'x'));
    std::string block(65536, 'y');
    while (true) (void)!write(pty.slave, block.data(), block.size());
  });
  ASSERT_GE(child, 0);
  usleep(300000);  // the child is blocked writing by now
  const auto start = std::chrono::steady_clock::now();
  kill(child, SIGTERM);
  int status = 0;
  for (int i = 0; i < 300 && waitpid(child, &status, WNOHANG) == 0; ++i) usleep(10000);
  const auto took = std::chrono::steady_clock::now() - start;
  if (!WIFSIGNALED(status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "still running after SIGTERM";
  }
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_LT(took, std::chrono::milliseconds(2000));  // a second, and room for a loaded machine
  EXPECT_NE(pty.LocalFlags() & (ECHO | ICANON), 0u);
}

TEST(TerminalSessionTest, FatalSignalRestoresTheTerminalAndKeepsItsDefaultAction) {
  struct Case {
    int signal;
  };
  for (const Case c : {Case{SIGTERM}, Case{SIGHUP}, Case{SIGSEGV}, Case{SIGABRT}}) {
    SCOPED_TRACE(c.signal);
    Pty pty;
    ASSERT_GE(pty.master, 0);
    const pid_t child = pty.InSession([&] {
      TerminalSession::WaitScope waiting;  // nothing held back: the signal ends it at once
      raise(c.signal);
      _exit(0);
    });
    ASSERT_GE(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_NE(pty.Drain().find("\x1b[?25h"), std::string::npos);
    EXPECT_NE(pty.LocalFlags() & (ECHO | ICANON), 0u);
  }
}

// Busy, the program ends by the signal once it has written what it holds, or after a
// second should it never look.
TEST(TerminalSessionTest, SignalWhileBusyEndsAtTheNextCheckOrByTheAlarm) {
  for (bool checks : {true, false}) {
    SCOPED_TRACE(checks);
    Pty pty;
    ASSERT_GE(pty.master, 0);
    const pid_t child = pty.InSession([&] {
      raise(SIGHUP);
      if (TerminalSession::PendingSignal() != SIGHUP) _exit(3);
      if (checks) {
        (void)!write(pty.slave, "held back", 9);
        TerminalSession::EndByPendingSignal();
      }
      while (true) {
      }
    });
    ASSERT_GE(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
    EXPECT_EQ(pty.Drain().find("held back") != std::string::npos, checks);
    EXPECT_NE(pty.LocalFlags() & (ECHO | ICANON), 0u);
  }
}

TEST(TerminalSessionTest, UncaughtExceptionRestoresTheTerminal) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  const pid_t child = pty.InSession([&] {
    std::terminate();
  });
  ASSERT_GE(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_NE(pty.LocalFlags() & ICANON, 0u);
}

// With output that is no terminal the modes go to the input terminal, and the output gets
// none of them.
TEST(TerminalSessionTest, OutputThatIsNoTerminalGetsNoBytes) {
  Pty pty;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    TerminalSession session(pty.slave, fds[1]);
    TerminalSession::SetModeSequences("<enter>", "<leave>");
    session.Enter();
  }
  EXPECT_EQ(pty.Drain(), "<enter><leave>\x1b[0m\x1b[?25h");
  close(fds[1]);
  char byte;
  EXPECT_EQ(read(fds[0], &byte, 1), 0);
  close(fds[0]);
}

}  // namespace
}  // namespace venko
