#include "host/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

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
  int master = -1;
  int slave = -1;
};

TEST(TerminalSessionTest, EnterAndLeaveOnce) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  {
    TerminalSession session(pty.slave, pty.slave);
    session.Enter();
    EXPECT_EQ(pty.LocalFlags() & (ECHO | ICANON | ISIG), 0u);
    session.SetCursorHidden(true);
    EXPECT_EQ(pty.Drain(), "\x1b[?25l");
    TerminalSession::Leave();
    TerminalSession::Leave();
    EXPECT_EQ(pty.Drain(), "\x1b[0m\x1b[?25h");
    EXPECT_NE(pty.LocalFlags() & ICANON, 0u);
    session.Enter();  // again, as after a child program: the cursor is hidden again
    EXPECT_EQ(pty.Drain(), "\x1b[?25l");
    session.SetCursorHidden(false);
  }
  // The end of the session leaves the terminal as it was.
  EXPECT_EQ(pty.Drain(), "\x1b[?25h\x1b[0m\x1b[?25h");
  EXPECT_NE(pty.LocalFlags() & (ECHO | ICANON | ISIG), 0u);
}

TEST(TerminalSessionTest, FatalSignalRestoresTheTerminalAndKeepsItsDefaultAction) {
  struct Case {
    int signal;
  };
  for (const Case c : {Case{SIGTERM}, Case{SIGHUP}, Case{SIGSEGV}, Case{SIGABRT}}) {
    SCOPED_TRACE(c.signal);
    Pty pty;
    ASSERT_GE(pty.master, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TerminalSession session(pty.slave, pty.slave);
      session.Enter();
      raise(c.signal);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_NE(pty.Drain().find("\x1b[?25h"), std::string::npos);
    EXPECT_NE(pty.LocalFlags() & (ECHO | ICANON), 0u);
  }
}

TEST(TerminalSessionTest, UncaughtExceptionRestoresTheTerminal) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TerminalSession session(pty.slave, pty.slave);
    session.Enter();
    std::terminate();
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_NE(pty.LocalFlags() & ICANON, 0u);
}

TEST(TerminalSessionTest, OutputThatIsNoTerminalGetsNoBytes) {
  Pty pty;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    TerminalSession session(pty.slave, fds[1]);
    session.Enter();
    session.SetCursorHidden(true);
  }
  close(fds[1]);
  char byte;
  EXPECT_EQ(read(fds[0], &byte, 1), 0);
  close(fds[0]);
}

}  // namespace
}  // namespace venko
