/*
 * Runs a program in a forked child with its standard streams on three pipes, collects both outputs
 * until they close, then takes the exit status. RunProcess prepares the child and leaves the final
 * step to ExecProgram, which does not return, while the parent writes the input and reads the
 * outputs in one poll loop. ShellOutput is a separate, simpler path through popen.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace venko::testing {

void ExecProgram(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  execve(program.c_str(), argv.data(), envp.data());
  // _exit skips the exit handlers and stdio buffers copied from the parent by fork, which exit
  // would run and flush a second time.
  _exit(127);
}

std::string ShellOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

ProcessResult RunProcess(const std::string& program, const ProcessOptions& options) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    // Nothing the test runner left open reaches the program: it starts with the three
    // standard descriptors alone, as from a shell (a descriptor limit then means the same).
    syscall(SYS_close_range, 3u, ~0u, 0u);
    // The group goes first, since after setuid the process no longer has the right to change it.
    if (options.userId != 0 && getuid() == 0) {
      if (setgid(options.userId) != 0 || setuid(options.userId) != 0) _exit(125);
    }
    if (chdir(options.workingFolder.c_str()) != 0) _exit(126);
    ExecProgram(program, options.arguments, options.environment);
  }
  // While the parent held a write end of an output pipe, its read would never reach end of file
  // and the loop below would not finish.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  ProcessResult result;
  std::size_t written = 0;
  if (options.input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  struct pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
  int open = 2;
  while (open > 0) {
    int n = poll(fds, in[1] >= 0 ? 3 : 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[65536];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? result.out : result.err).append(buffer, got);
      } else {
        close(fds[i].fd);
        // poll skips a negative descriptor, so the slot can stay in the array.
        fds[i].fd = -1;
        --open;
      }
    }
    if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = write(in[1], options.input.data() + written, options.input.size() - written);
      if (put > 0) written += put;
      if (put <= 0 || written == options.input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  if (in[1] >= 0) close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by signal 9 gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace venko::testing
