#include "host/command_processor.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/sjis.h"
#include "host/locale_text.h"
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

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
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
};

std::string CommandProcessor::HostText(std::string_view sjis) const { return LocaleText(sjis, shiftJisLocale_); }

// %NAME% takes the variable's value (exactly as the host environment has it) into the word;
// the value never splits the word and never becomes an operator. "%%" is one "%"; a "%"
// without its closing partner stays as it is; an unset variable gives nothing.
std::string CommandProcessor::ExpandVariables(std::string_view word) const {
  std::string out;
  std::size_t literalStart = 0;
  std::size_t i = 0;
  auto flush = [&](std::size_t end) { out += HostText(word.substr(literalStart, end - literalStart)); };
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
      if (value) out += value;
    }
    i = close + 1;
    literalStart = i;
  }
  flush(word.size());
  return out;
}

// What a word of the command line becomes for the program: the host path when it names an
// existing DOS file or directory (switches beginning with "/" excepted), a file to be made
// in an existing DOS directory likewise, otherwise the word with its variables expanded.
std::string CommandProcessor::HostWord(const std::string& word) const {
  if (!word.empty() && word[0] != '/') {
    std::string host = dos_.HostPath(word.c_str());
    if (!host.empty()) return host;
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

// The program a command's first word names: a host path as it is; otherwise the word
// without .COM/.EXE/.BAT, looked for along PATH (as typed, then in lower case). The
// current directory is never searched unless PATH names it, so a found file cannot take
// the place of the program.
std::string CommandProcessor::FindProgram(const std::string& word) const {
  if (word.find('/') != std::string::npos) return IsExecutableFile(word) ? word : "";
  std::string name = WithoutProgramSuffix(word);
  if (name.empty()) return "";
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
        std::string full = std::string(dir) + "/" + candidate;
        if (IsExecutableFile(full)) return full;
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return "";
}

std::string CommandProcessor::CurrentHostDirectory() const {
  int drive = dos_.CurrentDrive();
  char dir[64] = "";
  dos_.GetCurrentDirectory(drive, dir);
  std::string path{static_cast<char>('A' + drive), ':', '\\'};
  path += dir;
  std::string host = dos_.HostPath(path.c_str());
  return host.empty() ? std::string(".") : host;
}

int CommandProcessor::Run(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return -1;
  std::string directory = CurrentHostDirectory();
  std::vector<Prepared> commands;
  if (!IsBuiltInCommandProcessor(arguments[0])) {
    // A host program named by COMSPEC gets the arguments as they are.
    Prepared host;
    host.program = FindProgram(HostText(arguments[0]));
    if (host.program.empty()) return -1;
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
  if (!ParseDosCommandLine(line, pipeline)) return -1;
  if (pipeline.empty()) return 0;
  for (const DosCommand& command : pipeline) {
    Prepared prepared;
    std::string programWord = command.words[0];
    if (LooksLikeDosPath(programWord)) {
      prepared.program = FindProgram(dos_.HostPath(programWord.c_str()));
    } else {
      prepared.program = FindProgram(ExpandVariables(programWord));
    }
    if (prepared.program.empty()) return -1;
    prepared.arguments.push_back(HostText(WithoutProgramSuffix(programWord)));
    for (std::size_t i = 1; i < command.words.size(); ++i) prepared.arguments.push_back(HostWord(command.words[i]));
    if (!command.input.empty()) {
      prepared.input = HostFileName(command.input);
      if (prepared.input.empty()) return -1;
    }
    if (!command.output.empty()) {
      prepared.output = HostFileName(command.output);
      if (prepared.output.empty()) return -1;
      prepared.append = command.append;
    }
    commands.push_back(std::move(prepared));
  }
  return Spawn(commands, directory);
}

// Starts every command of the pipeline, its standard input and output joined by pipes and
// redirected to files as asked, in the directory, with default signal dispositions and an
// empty signal mask; waits for all of them. Gives the last one's exit status (128 + the
// signal for one that was killed), or -1 when one could not be started.
int CommandProcessor::Spawn(std::vector<Prepared>& commands, const std::string& directory) {
  std::vector<pid_t> children;
  std::vector<int> toClose;
  int previousRead = -1;
  bool failed = false;
  for (std::size_t n = 0; n < commands.size() && !failed; ++n) {
    Prepared& command = commands[n];
    int in = previousRead;
    int out = -1;
    previousRead = -1;
    if (n + 1 < commands.size()) {
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) != 0) {
        failed = true;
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
        failed = true;
        break;
      }
      toClose.push_back(in);
    }
    if (!command.output.empty()) {
      int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (command.append ? O_APPEND : O_TRUNC);
      out = open(command.output.c_str(), flags, 0666);
      if (out < 0) {
        failed = true;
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
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> argv;
    for (std::string& argument : command.arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int error = posix_spawn(&pid, command.program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
      failed = true;
      break;
    }
    children.push_back(pid);
  }
  for (int fd : toClose) close(fd);
  int status = -1;
  for (pid_t child : children) {
    int wstatus = 0;
    while (waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wstatus)) status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus)) status = 128 + WTERMSIG(wstatus);
  }
  return failed ? -1 : status;
}

}  // namespace venko
