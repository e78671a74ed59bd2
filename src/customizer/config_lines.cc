/*
 * Hands out successive views of the bytes in memory, without copying them.
 */
#include "customizer/config_lines.h"

#include <cstring>

namespace venko {

bool ConfigLines::Next(std::string_view& line) {
  if (position_ >= bytes_.size()) return false;
  std::size_t length = bytes_.size() - position_;
  if (length > kConfigLinePart) length = kConfigLinePart;
  const char* start = bytes_.data() + position_;
  if (const void* lf = std::memchr(start, '\n', length)) length = static_cast<const char*>(lf) - start + 1;
  // The position passes the whole part before the cut at a NUL, so bytes between the NUL and the
  // LF are skipped, not returned as another line.
  position_ += length;
  line = std::string_view(start, length);
  if (const void* nul = std::memchr(start, '\0', length)) line = line.substr(0, static_cast<const char*>(nul) - start);
  return true;
}

}  // namespace venko
