// The terminal's answers picked out of input bytes cut anywhere: no fault, no byte made up,
// no unbounded holding back of an unfinished answer.
#include <cstdint>
#include <string>
#include <string_view>

#include "host/terminal_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t cut = data[0] % 16 + 1;
  venko::TerminalReplies replies;
  std::string partial;
  for (std::size_t at = 0; at < bytes.size(); at += cut) {
    venko::ScanReplies(bytes.substr(at, cut), partial, replies);
    if (partial.size() > 512) __builtin_trap();
  }
  if (replies.other.size() + partial.size() > bytes.size()) __builtin_trap();
  return 0;
}
