// The host machine's command processor: what the program starts as its COMMAND.COM. A
// command line runs the way the DOS command processor would run it, and never through a
// shell: words are literal (no $, backquote, quote or glob has a meaning), "|", "<", ">" and
// ">>" are the only operators, %NAME% takes an environment variable into its word (an
// unset one gives nothing, and a word of nothing else is no argument), a word that names an
// existing DOS path or a file of the current directory reaches the program as its host path
// (a word beginning with "-" or "/" is an option and stays as typed, whatever files exist),
// "NUL" as a redirection is the null device, and the program is found on the host PATH (a
// trailing .COM, .EXE or .BAT dropped). So a file name can never change what a command does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"

namespace venko {

class DosFiles;

// One command of a pipeline, in the program's Shift-JIS.
struct DosCommand {
  std::vector<std::string> words;
  std::string input;   // "<" file, empty when none
  std::string output;  // ">" or ">>" file, empty when none
  bool append = false;
};

// Cuts a command line into the commands of its pipeline. Blanks and tabs separate words; the
// operators need no blanks around them; a double-byte character is never cut, so a trail
// byte 7Ch is no "|". False for a line that cannot run: an operator without its file, a
// pipeline with an empty command. An empty line gives an empty pipeline.
bool ParseDosCommandLine(std::string_view line, std::vector<DosCommand>& pipeline);

// True when the command processor named by COMSPEC is the DOS one (its last path
// component is COMMAND.COM in any case), which this machine carries itself.
bool IsBuiltInCommandProcessor(std::string_view processor);

class CommandProcessor {
 public:
  // dos: the DOS view for names and the current directory; shiftJisLocale: the host's code
  // set is Shift-JIS (otherwise UTF-8).
  CommandProcessor(DosFiles& dos, bool shiftJisLocale) : dos_(dos), shiftJisLocale_(shiftJisLocale) {}

  // Runs what the program asked DOS to start (arguments[0] the command processor, then its
  // words) in the current DOS directory and waits for it. The built-in processor takes
  // "/C" or "/c" and a command line; with nothing after its name it starts the user's
  // interactive shell ($SHELL). Any other processor is a host program started with the
  // arguments as given. Gives the exit status of the last command, or, when nothing could
  // be started, the program or file that stood in the way and why.
  ProgramOutcome Run(const std::vector<std::string>& arguments);

 private:
  struct Prepared;
  std::string HostText(std::string_view sjis) const;
  std::string ExpandVariables(std::string_view word, bool intoProgramText = false) const;
  std::string HostWord(const std::string& word, const std::string& directory) const;
  std::string HostFileName(const std::string& word) const;
  std::string RedirectionTarget(const std::string& word) const;
  int FindProgram(const std::string& word, const std::string& directory, std::string& program) const;
  std::string CurrentHostDirectory() const;
  ProgramOutcome Failure(std::string_view hostName, std::string_view reason) const;
  ProgramOutcome Spawn(std::vector<Prepared>& commands, const std::string& directory);

  DosFiles& dos_;
  bool shiftJisLocale_;
};

}  // namespace venko
