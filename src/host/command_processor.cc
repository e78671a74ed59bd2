#include "host/command_processor.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "common/sjis.h"
#include "host/locale_text.h"
#include "host/terminal_session.h"
#include "machine/dos_files.h"

extern char** environ;

namespace venko {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsOperator(char c) { return c == '|' || c == '<' || c == '>'; }

// Removes a closing .COM, .EXE or .BAT in any case.
std::string WithoutProgramSuffix(std::string name) {
  if (name.size() > 4 && name[name.size() - 4] == '.') {
    std::string suffix = name.substr(name.size() - 3);
    for (char& c : suffix) c = sjis::UpperAscii(c);
    if (suffix == "COM" || suffix == "EXE" || suffix == "BAT") name.resize(name.size() - 4);
  }
  return name;
}

// 0 when the path names a program that can be started, else why not (an errno value).
int ProgramFileError(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0) return EACCES;
  return 0;
}

// What FindProgram gives for a bare name that no folder of PATH holds.
constexpr int kNotOnPath = -1;

// A path taken where the program runs: a relative one below that folder.
std::string InFolder(const std::string& directory, std::string_view path) {
  if (!path.empty() && path[0] == '/') return std::string(path);
  std::string full = directory;
  if (full.empty() || full.back() != '/') full += '/';
  full += path;
  return full;
}

// The process is stopped now (its state in /proc is T).
bool IsStopped(pid_t pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* file = std::fopen(path, "re");
  if (!file) return true;  // no /proc: the report is taken as it is
  char text[512] = "";
  const std::size_t n = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  // "pid (name) S ...": the state follows the name's closing parenthesis.
  const char* close = std::strrchr(text, ')');
  return n == 0 || !close || close[1] == '\0' || close[2] == 'T' || close[2] == 't';
}

// An option: it stays as typed, never a path, whatever files exist.
bool IsOption(std::string_view word) { return !word.empty() && (word[0] == '-' || word[0] == '/'); }

// The null device in DOS form: NUL in any case, with or without a drive or a directory,
// with or without its colon («NUL», «a:nul», «A:\TMP\NUL», «NUL:»).
bool IsNullDevice(std::string_view word) {
  if (!word.empty() && word.back() == ':') word.remove_suffix(1);
  // A backslash counts only where it is no trail byte of a double-byte character.
  std::size_t cut = std::string_view::npos;
  for (std::size_t i = 0; i < word.size(); i += sjis::CharLength(word, i)) {
    if (word[i] == '\\' || (i == 1 && word[i] == ':')) cut = i;
  }
  std::string_view name = cut == std::string_view::npos ? word : word.substr(cut + 1);
  return name.size() == 3 && sjis::StartsWithIgnoringCase(name, "NUL");
}

// A word in DOS path form: it has a drive («A:...») or a backslash.
bool LooksLikeDosPath(std::string_view word) {
  if (word.size() >= 2 && word[1] == ':') return true;
  for (std::size_t i = 0; i < word.size(); i += sjis::CharLength(word, i)) {
    if (word[i] == '\\') return true;
  }
  return false;
}

}  // namespace

bool ParseDosCommandLine(std::string_view line, std::vector<DosCommand>& pipeline) {
  pipeline.clear();
  DosCommand command;
  enum class Pending { kWord, kInput, kOutput } pending = Pending::kWord;
  bool sawAnything = false;
  std::size_t i = 0;
  auto takeWord = [&](std::string word) {
    switch (pending) {
      case Pending::kWord: command.words.push_back(std::move(word)); break;
      case Pending::kInput: command.input = std::move(word); break;
      case Pending::kOutput: command.output = std::move(word); break;
    }
    pending = Pending::kWord;
  };
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    sawAnything = true;
    char c = line[i];
    if (IsOperator(c)) {
      if (pending != Pending::kWord) return false;  // an operator where a file name belongs
      if (c == '|') {
        if (command.words.empty()) return false;
        pipeline.push_back(std::move(command));
        command = DosCommand();
        ++i;
      } else if (c == '<') {
        pending = Pending::kInput;
        ++i;
      } else {
        pending = Pending::kOutput;
        command.append = i + 1 < line.size() && line[i + 1] == '>';
        i += command.append ? 2 : 1;
      }
      continue;
    }
    std::string word;
    while (i < line.size() && !IsBlank(line[i]) && !IsOperator(line[i])) {
      // A lead byte pairs only with a trail byte: a blank after it still ends the word.
      std::size_t length = sjis::CharLength(line, i);
      if (length == 2 && !sjis::IsTrailByte(static_cast<unsigned char>(line[i + 1]))) length = 1;
      word.append(line.substr(i, length));
      i += length;
    }
    takeWord(std::move(word));
  }
  if (!sawAnything) return true;
  if (pending != Pending::kWord || command.words.empty()) return false;
  pipeline.push_back(std::move(command));
  return true;
}

bool IsBuiltInCommandProcessor(std::string_view processor) {
  std::size_t start = processor.find_last_of("\\/:");
  std::string_view name = start == std::string_view::npos ? processor : processor.substr(start + 1);
  return sjis::StartsWithIgnoringCase(name, "COMMAND.COM") && name.size() == 11;
}

// A command made ready to start: host program path, arguments, redirections.
struct CommandProcessor::Prepared {
  std::string program;
  std::vector<std::string> arguments;
  std::string input;
  std::string output;
  bool append = false;
  // What a failure names: the program and the redirections as typed.
  std::string shown;
  std::string inputShown;
  std::string outputShown;
};

std::string CommandProcessor::HostText(std::string_view sjis) const { return LocaleText(sjis, shiftJisLocale_); }

// %NAME% takes the variable's value (exactly as the host environment has it) into the word;
// the value never splits the word and never becomes an operator. "%%" is one "%"; a "%"
// without its closing partner stays as it is; an unset variable gives nothing. The result is
// host text, or with intoProgramText the program's Shift-JIS (for a DOS path to be resolved).
std::string CommandProcessor::ExpandVariables(std::string_view word, bool intoProgramText) const {
  std::string out;
  std::size_t literalStart = 0;
  std::size_t i = 0;
  auto flush = [&](std::size_t end) {
    std::string_view literal = word.substr(literalStart, end - literalStart);
    out += intoProgramText ? std::string(literal) : HostText(literal);
  };
  while (i < word.size()) {
    if (word[i] != '%') {
      i += sjis::CharLength(word, i);
      continue;
    }
    std::size_t close = word.find('%', i + 1);
    if (close == std::string_view::npos) break;
    flush(i);
    std::string name(word.substr(i + 1, close - i - 1));
    if (name.empty()) {
      out += '%';
    } else {
      const char* value = std::getenv(name.c_str());
      if (!value) {
        std::string upper = name;
        for (char& c : upper) c = sjis::UpperAscii(c);
        value = std::getenv(upper.c_str());
      }
      if (value) out += intoProgramText ? ProgramText(value, shiftJisLocale_) : std::string(value);
    }
    i = close + 1;
    literalStart = i;
  }
  flush(word.size());
  return out;
}

// What a word of the command line becomes for the program. An option («-i», «/A») stays as
// typed. A word that names an existing DOS file or directory becomes its host path, unless
// it is that file's own name in the folder where the program runs («main» for the file
// main there), which reaches the program as typed: the same file for a program that takes
// a file, and still the plain word for one that takes a name (a branch, a pattern). A file
// to be made in an existing DOS directory («A:\OUT\NEW.TXT») becomes its host path too.
// Otherwise the word with its variables expanded.
std::string CommandProcessor::HostWord(const std::string& word, const std::string& directory) const {
  if (!IsOption(word)) {
    std::string host = dos_.HostPath(word.c_str());
    if (!host.empty()) {
      std::string typed = HostText(word);
      if (host == InFolder(directory, typed)) return typed;
      return host;
    }
    if (LooksLikeDosPath(word)) {
      std::string file = HostFileName(word);
      if (!file.empty()) return file;
    }
  }
  return ExpandVariables(word);
}

// The host path of a DOS path whose directory exists (the file itself may not yet), or "".
std::string CommandProcessor::HostFileName(const std::string& word) const {
  std::string host = dos_.HostPath(word.c_str());
  if (!host.empty()) return host;
  std::size_t cut = std::string::npos;
  for (std::size_t i = 0; i < word.size(); i += sjis::CharLength(word, i)) {
    if (word[i] == '\\' || (i == 1 && word[i] == ':')) cut = i;
  }
  std::string name = cut == std::string::npos ? word : word.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return "";
  std::string hostDirectory;
  if (cut == std::string::npos) {
    hostDirectory = CurrentHostDirectory();
  } else {
    // The directory keeps its backslash only at a root («\», «A:\»).
    std::string directory = word.substr(0, cut + 1);
    if (word[cut] == '\\' && cut > 0 && word[cut - 1] != ':') directory.pop_back();
    hostDirectory = dos_.HostPath(directory.c_str());
  }
  if (hostDirectory.empty()) return "";
  std::string hostName = HostText(name);
  if (hostName.find('/') != std::string::npos) return "";
  if (hostDirectory != "/") hostDirectory += '/';
  return hostDirectory + hostName;
}

// A redirection's file: NUL is the null device; the variables are expanded first, and a
// target that then begins with "/" is a host path as it stands (a Linux variable such as
// %HOME%); otherwise the DOS path's host path. "" when its directory does not exist.
std::string CommandProcessor::RedirectionTarget(const std::string& word) const {
  std::string expanded = ExpandVariables(word, true);
  if (IsNullDevice(expanded)) return "/dev/null";
  if (!expanded.empty() && expanded[0] == '/') return ExpandVariables(word);
  return HostFileName(expanded);
}

// The program a command's first word names, by one rule in the folder where it runs: a
// word with a "/" is a path, a relative one taken from that folder; any other word loses
// its .COM/.EXE/.BAT and is looked for along PATH (as typed, then in lower case), a
// relative folder of PATH («.», «bin») again taken from that folder. The current directory
// is never searched unless PATH names it, so a found file cannot take the place of the
// program. Gives 0 with the program's host path, else an errno value, or kNotOnPath.
int CommandProcessor::FindProgram(const std::string& word, const std::string& directory, std::string& program) const {
  program.clear();
  if (word.find('/') != std::string::npos) {
    std::string full = InFolder(directory, word);
    int error = ProgramFileError(full);
    if (error == 0) program = full;
    return error;
  }
  std::string name = WithoutProgramSuffix(word);
  if (name.empty()) return kNotOnPath;
  std::string lower = name;
  for (char& c : lower) c = sjis::LowerAscii(c);
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (const std::string& candidate : {name, lower}) {
    std::string_view rest = dirs;
    while (true) {
      std::size_t colon = rest.find(':');
      std::string_view dir = rest.substr(0, colon);
      if (!dir.empty()) {
        std::string full = InFolder(directory, std::string(dir) + "/" + candidate);
        if (ProgramFileError(full) == 0) {
          program = full;
          return 0;
        }
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return kNotOnPath;
}

ProgramOutcome CommandProcessor::Failure(std::string_view hostName, std::string_view reason) const {
  ProgramOutcome outcome;
  outcome.status = -1;
  outcome.failedName = ProgramText(hostName, shiftJisLocale_);
  outcome.reason = ProgramText(reason, shiftJisLocale_);
  return outcome;
}

namespace {

std::string ReasonOf(int error) { return error == kNotOnPath ? "command not found" : std::strerror(error); }

}  // namespace

std::string CommandProcessor::CurrentHostDirectory() const {
  int drive = dos_.CurrentDrive();
  char dir[64] = "";
  dos_.GetCurrentDirectory(drive, dir);
  std::string path{static_cast<char>('A' + drive), ':', '\\'};
  path += dir;
  std::string host = dos_.HostPath(path.c_str());
  return host.empty() ? std::string(".") : host;
}

ProgramOutcome CommandProcessor::Run(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return Failure("", "nothing to start");
  std::string directory = CurrentHostDirectory();
  std::vector<Prepared> commands;
  if (!IsBuiltInCommandProcessor(arguments[0])) {
    // A host program named by COMSPEC gets the arguments as they are.
    Prepared host;
    std::string name = HostText(arguments[0]);
    if (int error = FindProgram(name, directory, host.program)) return Failure("COMSPEC=" + name, ReasonOf(error));
    for (const std::string& word : arguments) host.arguments.push_back(HostText(word));
    commands.push_back(std::move(host));
    return Spawn(commands, directory);
  }
  if (arguments.size() == 1) {
    // No command: the user's interactive shell.
    const char* shell = std::getenv("SHELL");
    Prepared interactive;
    interactive.program = shell && *shell ? shell : "/bin/sh";
    interactive.arguments.push_back(interactive.program);
    interactive.shown = "SHELL=" + interactive.program;
    commands.push_back(std::move(interactive));
    return Spawn(commands, directory);
  }
  std::string line;
  std::size_t first = 1;
  if (arguments[1] == "/C" || arguments[1] == "/c") first = 2;
  for (std::size_t i = first; i < arguments.size(); ++i) {
    if (i > first) line += ' ';
    line += arguments[i];
  }
  std::vector<DosCommand> pipeline;
  if (!ParseDosCommandLine(line, pipeline)) {
    return Failure(HostText(line), "an operator without its file or its command");
  }
  if (pipeline.empty()) return {};
  for (DosCommand& command : pipeline) {
    // A word that was nothing but unset variables is no argument at all.
    std::erase_if(command.words, [&](const std::string& word) {
      return word.find('%') != std::string::npos && ExpandVariables(word).empty();
    });
    if (command.words.empty()) return Failure(HostText(line), "no program named");
    Prepared prepared;
    const std::string& programWord = command.words[0];
    std::string programPath = LooksLikeDosPath(programWord) ? dos_.HostPath(programWord.c_str()) : ExpandVariables(programWord);
    if (programPath.empty()) return Failure(HostText(programWord), std::strerror(ENOENT));
    if (int error = FindProgram(programPath, directory, prepared.program)) {
      return Failure(HostText(programWord), ReasonOf(error));
    }
    prepared.shown = HostText(programWord);
    prepared.arguments.push_back(HostText(WithoutProgramSuffix(programWord)));
    for (std::size_t i = 1; i < command.words.size(); ++i) {
      prepared.arguments.push_back(HostWord(command.words[i], directory));
    }
    if (!command.input.empty()) {
      prepared.input = RedirectionTarget(command.input);
      if (prepared.input.empty()) return Failure(HostText(command.input), std::strerror(ENOENT));
      prepared.inputShown = HostText(command.input);
    }
    if (!command.output.empty()) {
      prepared.output = RedirectionTarget(command.output);
      if (prepared.output.empty()) return Failure(HostText(command.output), std::strerror(ENOENT));
      prepared.outputShown = HostText(command.output);
      prepared.append = command.append;
    }
    commands.push_back(std::move(prepared));
  }
  return Spawn(commands, directory);
}

// Starts every command of the pipeline, its standard input and output joined by pipes and
// redirected to files as asked, in the directory, with default signal dispositions and an
// empty signal mask; waits for all of them. Gives the last one's exit status (128 + the
// signal for one that was killed), or what could not be started or opened: then nothing
// runs, or what had started is waited for.
ProgramOutcome CommandProcessor::Spawn(std::vector<Prepared>& commands, const std::string& directory) {
  std::vector<pid_t> children;
  std::vector<int> toClose;
  int previousRead = -1;
  ProgramOutcome failure;
  // With a terminal in the foreground, the pipeline is a job of its own, which the
  // terminal's foreground goes to from its start: Ctrl-Z stops it, and this program stops
  // with it (see TerminalSession::StopWithChild).
  const int terminal = TerminalSession::ChildTerminal();
  pid_t group = 0;
  for (std::size_t n = 0; n < commands.size() && failure.Started(); ++n) {
    Prepared& command = commands[n];
    int in = previousRead;
    int out = -1;
    previousRead = -1;
    if (n + 1 < commands.size()) {
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) != 0) {
        failure = Failure("|", std::strerror(errno));
        break;
      }
      out = fds[1];
      previousRead = fds[0];
      toClose.push_back(fds[0]);
      toClose.push_back(fds[1]);
    }
    if (!command.input.empty()) {
      in = open(command.input.c_str(), O_RDONLY | O_CLOEXEC);
      if (in < 0) {
        failure = Failure(command.inputShown, std::strerror(errno));
        break;
      }
      toClose.push_back(in);
    }
    if (!command.output.empty()) {
      int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (command.append ? O_APPEND : O_TRUNC);
      out = open(command.output.c_str(), flags, 0666);
      if (out < 0) {
        failure = Failure(command.outputShown, std::strerror(errno));
        break;
      }
      toClose.push_back(out);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (terminal >= 0) {
      posix_spawnattr_setpgroup(&attributes, group);
      flags |= POSIX_SPAWN_SETPGROUP;
      // The first command's group takes the terminal in the child itself, before it can
      // read it (a read from the background would stop it).
      if (group == 0) posix_spawn_file_actions_addtcsetpgrp_np(&actions, terminal);
    }
    posix_spawnattr_setflags(&attributes, flags);
    std::vector<char*> argv;
    for (std::string& argument : command.arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int error = posix_spawn(&pid, command.program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
      failure = Failure(command.shown.empty() ? command.program : command.shown, std::strerror(error));
      break;
    }
    children.push_back(pid);
    if (group == 0) group = pid;
  }
  for (int fd : toClose) close(fd);
  int status = -1;
  for (pid_t child : children) {
    int wstatus = 0;
    while (true) {
      if (waitpid(child, &wstatus, group != 0 ? WUNTRACED : 0) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (!WIFSTOPPED(wstatus)) break;
      // The job was stopped (Ctrl-Z): the other commands of it stopped with this one, and
      // their reports are taken (never their ends). A report of a stop that is over already
      // is passed by.
      for (pid_t other : children) {
        siginfo_t info{};
        if (other != child) waitid(P_PID, static_cast<id_t>(other), &info, WSTOPPED | WNOHANG);
      }
      if (IsStopped(child)) TerminalSession::StopWithChild(group);
    }
    if (WIFEXITED(wstatus)) status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus)) status = 128 + WTERMSIG(wstatus);
  }
  if (group != 0) TerminalSession::GiveTerminalTo(0);
  if (!failure.Started()) return failure;
  ProgramOutcome outcome;
  outcome.status = status;
  return outcome;
}

}  // namespace venko
