#include "customizer/customizer_run.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/custom_block.h"
#include "common/sjis.h"
#include "customizer/config_code_set.h"
#include "customizer/config_parser.h"
#include "customizer/customizer_texts.h"
#include "customizer/format_text.h"

namespace venko {

namespace {

namespace text = customizer_text;

class Customizer {
 public:
  Customizer(ProgramConsole& console, CustomizerFiles& files, std::string* transcript)
      : console_(console), files_(files), transcript_(transcript) {}

  int Main();

 private:
  // Gives -1 to go on, or the exit status to end with.
  int TakeArguments();
  void AddConfigFile(std::string_view name, int& status);
  bool ParseConfigFiles(int& status);
  void ShowSummary();

  void Write(std::string_view bytes) {
    console_.Screen().WriteStandardOutput(bytes);
    if (transcript_) transcript_->append(bytes);
  }
  // The texts' formats take one value each.
  void Printf(const char* format, const std::string& value);
  void Printf(const char* format, int value);
  void PrintWarning(int number, int line, std::string_view name);

  ProgramConsole& console_;
  CustomizerFiles& files_;
  std::string* transcript_;
  // The default name is in the list from the start, so it is parsed first and counts toward
  // kMaxConfigFiles.
  std::vector<std::string> fileList_{kDefaultConfigName};
  bool initialise_ = false;
  bool warningShown_ = false;
  // Starts as the default block, which initialise mode writes unchanged because it skips the
  // parse.
  ConfigState state_;
};

void Customizer::Printf(const char* format, const std::string& value) {
  Write(FormatText(format, value.c_str()));
}

void Customizer::Printf(const char* format, int value) { Write(FormatText(format, value)); }

// The heading goes out once per run, before whichever warning comes first, whether from the
// arguments, the parse or the summary.
void Customizer::PrintWarning(int number, int line, std::string_view name) {
  if (!warningShown_) {
    Write(text::kWarningHeading);
    warningShown_ = true;
  }
  Write(WarningText(number, line, name));
}

int Customizer::Main() {
  Write(text::kBanner);
  Write(text::kCreditLine);
  Write("\n");
  if (int status = TakeArguments(); status >= 0) return status;

  std::vector<std::uint8_t> image;
  FinderRead read = files_.ReadFinder(image);
  if (read == FinderRead::kMissing) {
    Write(text::kFinderMissing);
    return kCustomizerFailed;
  }
  if (!initialise_) Write(text::kFinderReading);
  if (read == FinderRead::kNoMemory) {
    Write(text::kNoMemory);
    return kCustomizerNoMemory;
  }
  // The block must lie wholly inside the file, or there is nothing to rewrite.
  std::optional<std::size_t> at = LocateBlock(image);
  if (!at || image.size() - *at < kBlockSize) {
    Write(text::kNotSupported);
    return kCustomizerFailed;
  }

  if (!initialise_) {
    int status = 0;
    if (!ParseConfigFiles(status)) return status;
  }

  const auto* block = reinterpret_cast<const std::uint8_t*>(&state_.block);
  std::memcpy(image.data() + *at + kCustomizedFrom, block + kCustomizedFrom, kCustomizedEnd - kCustomizedFrom);

  // The break key cannot stop the run while the finder's file is replaced.
  console_.SetBreakIgnored(true);
  bool replaced = files_.ReplaceFinder(image, initialise_ ? 0 : 2);
  if (!replaced) {
    Write(text::kUpdateFailed);
    console_.SetBreakIgnored(false);
    return kCustomizerFailed;
  }
  if (!state_.warned) Write(text::kEraseLine);
  ShowSummary();
  console_.SetBreakIgnored(false);
  return kCustomizerOk;
}

// The arguments from the last to the first.
int Customizer::TakeArguments() {
  const std::vector<std::string>& arguments = console_.Arguments();
  for (std::size_t i = arguments.size(); i-- > 1;) {
    const std::string& word = arguments[i];
    if (word.size() >= 2 && (word[0] == '-' || word[0] == '/')) {
      char letter = sjis::LowerAscii(word[1]);
      if (letter == '?' || letter == 'h') {
        Write(text::kInstructionBox);
        return kCustomizerOk;
      }
      if (letter == 'i') {
        initialise_ = true;
        Write(text::kInitialising);
      }
      continue;
    }
    if (word.size() >= 2 && word[0] == '+') {
      int status = -1;
      AddConfigFile(std::string_view(word).substr(1), status);
      if (status >= 0) return status;
    }
  }
  return -1;
}

void Customizer::AddConfigFile(std::string_view name, int& status) {
  for (const std::string& listed : fileList_) {
    if (sjis::SameIgnoringCase(listed, name)) {
      PrintWarning(5, 0, listed);
      return;
    }
  }
  if (fileList_.size() == kMaxConfigFiles) {
    Write(text::kTooManyFiles);
    status = kCustomizerFailed;
    return;
  }
  fileList_.emplace_back(name);
}

// Every listed file in order into the working block; false (with the status) to end the run.
bool Customizer::ParseConfigFiles(int& status) {
  WarningSink warn = [this](int number, std::uint16_t line) { PrintWarning(number, line, {}); };
  for (const std::string& name : fileList_) {
    Printf(text::kConfigReading, name);
    std::string bytes;
    if (!files_.ReadConfig(name, bytes)) {
      Printf(text::kConfigMissing, name);
      if (fileList_.size() == 1) {
        Write("\a");
        status = kCustomizerFailed;
        return false;
      }
      continue;
    }
    ConfigResult result;
    if (ShiftJisConversion converted = ConfigInShiftJis(bytes); !converted.ok) {
      result = {ConfigError::kNotInShiftJis, static_cast<std::uint16_t>(converted.line)};
    } else {
      ConfigLines lines(bytes);
      result = ParseConfigFile(lines, state_, warn);
    }
    if (!result.Ok()) {
      Write(text::kUpdateFailedError);
      Write(ErrorText(result.error, result.line));
      status = kCustomizerFailed;
      return false;
    }
  }
  return true;
}

void Customizer::ShowSummary() {
  if (initialise_) {
    Write(text::kInitialised);
    return;
  }
  Write(text::kCompleted);
  Printf(text::kCommandCount, state_.commandCount);
  Printf(text::kOptionCount, state_.optionCount);
  // Dividing by 30 turns bytes into a rounded-down percentage of the record area: 1500 bytes show
  // 50, and 2983, the most below kRecordAreaLimit, show 99.
  Printf(text::kUsage, static_cast<int>(state_.recordsUsed / 30));
  // The file is already replaced by now, so having no commands only warns and the run still ends
  // with kCustomizerOk.
  if (state_.commandCount == 0) PrintWarning(4, 0, {});
}

}  // namespace

int RunCustomizer(ProgramConsole& console, CustomizerFiles& files, std::string* transcript) {
  Customizer customizer(console, files, transcript);
  return customizer.Main();
}

}  // namespace venko
