// Paths typed at the copy prompt: NormalizePath refuses two colons and otherwise only drops
// backslashes that follow a backslash, never a trail byte 5Ch of a double-byte character;
// SeparatorOffset finds only real separators.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/bounded_text.h"
#include "finder/copy_paths.h"
#include "finder/line_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  input = input.substr(0, std::strlen(input.c_str()));
  venko::BoundedText<128> path(input);
  const std::string before(path.view());
  venko::PathResult result = venko::NormalizePath(path);
  const std::string after(path.view());
  if (result == venko::PathResult::kRefused && after != before) __builtin_trap();
  if (result == venko::PathResult::kDone) {
    if (after.size() > before.size()) __builtin_trap();
    // What went are separators only: the rest is the same bytes in the same order.
    std::string keptBefore, keptAfter;
    for (char c : before) if (c != '\\') keptBefore.push_back(c);
    for (char c : after) if (c != '\\') keptAfter.push_back(c);
    if (keptBefore != keptAfter) __builtin_trap();
    // No two separators in a row are left (a 5Ch after a lead byte is its trail, no separator).
    auto separatorAt = [&](std::size_t i) {
      return after[i] == '\\' && !(i > 0 && venko::IsLeadByteAt(after.c_str(), static_cast<int>(i) - 1));
    };
    for (std::size_t i = 1; i < after.size(); ++i) {
      if (separatorAt(i) && separatorAt(i - 1)) __builtin_trap();
    }
  }
  for (int n = 1; n < 8; ++n) {
    std::size_t at = venko::SeparatorOffset(after, n);
    if (at == std::string_view::npos) break;
    if (at >= after.size() || after[at] != '\\') __builtin_trap();
    if (at > 0 && venko::IsLeadByteAt(after.c_str(), static_cast<int>(at) - 1)) __builtin_trap();
  }
  return 0;
}
