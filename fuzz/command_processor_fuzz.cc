// Command lines of any bytes: the host command processor's parser never gives an empty word
// or a word with a blank, and every command of a pipeline has its program word.
#include <cstdint>
#include <string>
#include <vector>

#include "host/command_processor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  std::vector<venko::DosCommand> pipeline;
  if (!venko::ParseDosCommandLine(line, pipeline)) return 0;
  for (const venko::DosCommand& command : pipeline) {
    if (command.words.empty()) __builtin_trap();
    for (const std::string& word : command.words) {
      if (word.empty() || word.find(' ') != std::string::npos || word.find('\t') != std::string::npos) __builtin_trap();
    }
  }
  return 0;
}
