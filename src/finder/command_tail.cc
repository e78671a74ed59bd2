#include "finder/command_tail.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "common/sjis.h"
#include "finder/messages.h"
#include "finder/registered_options.h"
#include "finder/run.h"

namespace venko {

namespace {

struct DriveKindName {
  const char* name;
  std::uint8_t kind;
};
constexpr DriveKindName kKindNames[] = {
    {"SASI", kKindSasi}, {"SCSI", kKindScsi}, {"FDD", kKindFdd}, {"RAM", kKindRam}, {"ETC", kKindEtc}};

// Inverts the drive-mask bit of every drive of the kind the word names.
void SelectDrivesOfKind(Run& run, std::string_view word) {
  for (const DriveKindName& k : kKindNames) {
    if (word.size() != std::strlen(k.name) || !sjis::StartsWithIgnoringCase(word, k.name)) continue;
    for (int n = 0; n < 16; ++n) {
      if (run.drives[n].Exists() && run.drives[n].kind == k.kind) run.settings.driveMask ^= 1u << n;
    }
    return;
  }
}

}  // namespace

void BuildCommandTail(const std::vector<std::string>& arguments, CommandTail& tail) {
  BoundedText<128> text;  // at most 127 characters, as DOS passes them
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (i > 1) text.Append(' ');
    text.Append(arguments[i]);
  }
  tail.Assign(text.view());
}

namespace {

// The rewriting of the command line: the work copy W, the output O and the read position r.
class Preprocessor {
 public:
  Preprocessor(Run& run, std::string_view tail)
      : run_(run), work_(tail), arguments_(run.machine.Arguments()), open_(run.block.cmdchar[0]),
        close_(run.block.cmdchar[1]) {}

  int Rewrite(CommandTail& tail);

 private:
  bool IsOpen(char b) const { return open_ != '\0' && b == open_; }
  std::string_view WordFrom(std::size_t start) {
    while (r_ < work_.size() && work_[r_] != ' ') ++r_;
    return std::string_view(work_).substr(start, r_ - start);
  }
  int RegisteredOption();
  void EmitExpansion(std::string_view expansion);
  bool EmitReference(std::string_view expansion, std::size_t& i, bool inGroup);
  void EmitArgument(int k, bool inGroup);
  void OrdinaryWord(char first);

  Run& run_;
  std::string work_;
  const std::vector<std::string>& arguments_;
  const char open_;
  const char close_;
  std::string out_;  // may grow past the tail's capacity only to be refused
  std::size_t r_ = 0;
};

int Preprocessor::Rewrite(CommandTail& tail) {
  while (r_ < work_.size()) {
    unsigned char c = static_cast<unsigned char>(work_[r_++]);
    if (c == '\0') break;
    if (c <= 0x20) continue;
    bool optionWord = (c == '-' || c == '/') && r_ < work_.size() && (work_[r_] == '-' || work_[r_] == '/');
    if (optionWord) {
      ++r_;
      if (int result = RegisteredOption(); result != kPreprocessGoOn) return result;
    } else if (c == ':') {
      SelectDrivesOfKind(run_, WordFrom(r_));
      if (r_ < work_.size()) ++r_;
    } else {
      OrdinaryWord(static_cast<char>(c));
    }
    if (out_.size() > 128) return kPreprocessStop;
  }
  tail.Assign(out_);
  return kPreprocessGoOn;
}

// «--name» (or «-/», «/-», «//»): the listings, the option's expansion, or the refusal of a
// name that no option record answers to.
int Preprocessor::RegisteredOption() {
  Console& console = run_.console;
  char first = r_ < work_.size() ? work_[r_] : '\0';
  if (first == '?' || first == '+') {
    bool options = first == '?';
    console.WriteStdout(options ? text::kOptionsHeading : text::kCommandsHeading);
    if (options) {
      ListOptions(console, run_.block);
    } else {
      ListCommands(console, run_.block);
    }
    console.WriteStdout("\x1b[m");
    return kPreprocessStop;
  }
  std::string name(WordFrom(r_));
  if (r_ < work_.size()) work_[r_++] = '\0';
  std::optional<std::string_view> expansion = FindOption(run_.block, name);
  if (!expansion) {
    // «--help» is what a Linux user types first: unless an option answers to it, it asks
    // for the usage as «-?» does.
    if (name == "HELP") {
      out_.append("-? ");
      return kPreprocessGoOn;
    }
    console.SetColour(kRed | kColourBlink);
    console.Printf(text::kUndefinedOption, name.c_str());
    console.Beep();
    return kPreprocessStop;
  }
  EmitExpansion(expansion->substr(0, 253));
  out_.push_back(' ');
  run_.settings.runFlags |= kRegisteredUsed;
  return kPreprocessGoOn;
}

void Preprocessor::EmitExpansion(std::string_view expansion) {
  std::size_t i = 0;
  while (i < expansion.size()) {
    char b = expansion[i++];
    if (b == '%') {
      if (!EmitReference(expansion, i, false)) return;
      continue;
    }
    out_.push_back(b);
    if (!IsOpen(b)) continue;
    // A command group: its blanks become 01h up to the closing bracket or the end.
    while (i < expansion.size()) {
      char g = expansion[i++];
      if (g == '%') {
        if (!EmitReference(expansion, i, true)) return;
        continue;
      }
      out_.push_back(g == ' ' ? '\x01' : g);
      if (g == close_) break;
    }
  }
}

// After a "%": «%d» names argument d - 2Fh, «%%d» the argument (count - 1) - (d - 31h).
// False when the expansion ends with the "%" or "%%".
bool Preprocessor::EmitReference(std::string_view expansion, std::size_t& i, bool inGroup) {
  if (i >= expansion.size()) return false;
  unsigned char d = static_cast<unsigned char>(expansion[i++]);
  int count = static_cast<int>(arguments_.size());
  if (d != '%') {
    EmitArgument(d - 0x2F, inGroup);
    return true;
  }
  if (i >= expansion.size()) return false;
  unsigned char from = static_cast<unsigned char>(expansion[i++]);
  EmitArgument((count - 1) - (from - 0x31), inGroup);
  return true;
}

// The text of argument k. Its first occurrence in the rest of the line is blanked, so that
// the word is not taken a second time.
void Preprocessor::EmitArgument(int k, bool inGroup) {
  if (k < 1 || k > static_cast<int>(arguments_.size()) - 1) return;
  const std::string& argument = arguments_[k];
  // An empty argument occurs everywhere: it blanks nothing.
  if (!argument.empty()) {
    std::size_t at = work_.find(argument, r_);
    if (at != std::string::npos) {
      for (std::size_t i = at; i < work_.size() && work_[i] != ' '; ++i) work_[i] = ' ';
    }
  }
  // Inside a command group a blank of the argument is kept as 01h, so the group stays one word.
  for (char b : argument) out_.push_back(inGroup && b == ' ' ? '\x01' : b);
}

// Any other word, with its command-bracket groups kept together.
void Preprocessor::OrdinaryWord(char first) {
  out_.push_back(first);
  while (r_ < work_.size() && work_[r_] != ' ') {
    char b = work_[r_++];
    out_.push_back(b);
    if (!IsOpen(b)) continue;
    while (r_ < work_.size()) {
      char g = work_[r_++];
      out_.push_back(g == ' ' ? '\x01' : g);
      if (g == close_) break;
    }
  }
  out_.push_back(' ');
}

}  // namespace

int PreprocessCommandLine(Run& run, CommandTail& tail) {
  Preprocessor preprocessor(run, tail.view());
  return preprocessor.Rewrite(tail);
}

std::vector<const char*> SplitWords(CommandTail& tail) {
  std::vector<const char*> words{nullptr};
  char* text = tail.data();
  std::size_t length = tail.size();
  std::size_t i = 0;
  while (true) {
    while (i < length && text[i] == ' ') ++i;
    if (i >= length) return words;
    words.push_back(text + i);
    if (words.size() == kMaxWords + 1) return words;
    while (i < length && text[i] != ' ') ++i;
    if (i >= length) return words;
    text[i++] = '\0';
  }
}

}  // namespace venko
