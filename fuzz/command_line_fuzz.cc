// The command line from outside: a tail of any bytes, split into words, parsed, checked.
#include <cstdint>
#include <map>
#include <string>

#include "common/custom_block.h"
#include "finder/command_line.h"
#include "finder/command_tail.h"
#include "finder/search_settings.h"

namespace {

// Answers with constants instead of asking a real machine, so that a given input takes the same
// path on each run.
class FixedEnvironment : public venko::ParseEnvironment {
 public:
  int CurrentDrive() override { return 2; }
  std::string CurrentDirectory(int drive) override { return drive == 2 ? "WORK\\SRC" : ""; }
  // The second character alone decides: "AD" exists, "A:" does not. Testing the first one keeps an
  // empty path from being read past its end.
  bool PathExists(const char* dosPath) override { return dosPath[0] != '\0' && dosPath[1] == 'D'; }
  const char* GetEnv(std::string_view name) override { return name == "PATH" ? "C:\\BIN;D:\\DOS" : nullptr; }
  // A packed DOS date, years counted from 1980: 14, 3 and 5 give 5 March 1994.
  std::uint16_t Today() override { return (14 << 9) | (3 << 5) | 5; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const venko::CustomBlock block = venko::MakeDefaultBlock();
  venko::CommandTail tail(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<const char*> words = venko::SplitWords(tail);
  venko::SearchSettings settings;
  venko::ParseResult result;
  FixedEnvironment environment;
  // The first word is skipped, so SplitWords must give at least one; with none, size() - 1 would
  // wrap around.
  venko::ParseCommandLine(std::span<const char* const>(words.data() + 1, words.size() - 1), environment, block,
                          settings, result);
  venko::CheckConflicts(settings, result);
  return 0;
}
