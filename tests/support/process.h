// Runs a built program as a process, the way a user would: arguments, environment, working
// folder and standard input given; exit status and both outputs collected.
#pragma once

#include <string>
#include <vector>

namespace venko::testing {

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::vector<std::string> arguments;  // after the program name
  std::vector<std::string> environment = {"LC_ALL=C.UTF-8", "TZ=UTC"};  // NAME=VALUE, the whole environment
  std::string workingFolder = ".";
  std::string input;
  // When the tests run as root: the user the program runs as (0 keeps root), so that
  // permission bits take effect.
  unsigned userId = 0;
};

ProcessResult RunProcess(const std::string& program, const ProcessOptions& options);

// What a shell command writes to its standard output (nothing where the shell cannot start).
std::string ShellOutput(const std::string& command);

// In a child process: replaces it by the program with these arguments (after the program name)
// and this whole environment; exits with 127 where the program cannot be started.
[[noreturn]] void ExecProgram(const std::string& program, const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment);

}  // namespace venko::testing
