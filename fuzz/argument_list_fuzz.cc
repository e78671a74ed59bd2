// Lines of any bytes: at most fifteen arguments, none empty, the split directory and name
// always within their buffers.
#include <cstdint>
#include <string>

#include "finder/argument_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.c_str();
  std::vector<std::string> words = venko::SplitArguments(line);
  if (words.size() > 15) __builtin_trap();
  for (const std::string& word : words) {
    if (word.empty() || word[0] == ' ') __builtin_trap();
  }
  venko::BoundedText<60> path(line);
  venko::BoundedText<128> dir;
  venko::SplitDirName(path, dir);
  if (path.size() > 59 || dir.size() > 127) __builtin_trap();
  return 0;
}
