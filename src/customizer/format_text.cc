/*
 * Formats in two passes, the first only measuring, so the string gets exactly the needed length; a
 * failed or empty result gives "".
 */
#include "customizer/format_text.h"

#include <cstdarg>
#include <cstdio>

namespace venko {

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}

}  // namespace venko
