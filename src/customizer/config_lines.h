// The lines of a configuration file held in memory, as a DOS C runtime's fgets with a
// 512-byte buffer reads them: up to and including LF, a CR kept, and a longer line cut into
// parts of 511 bytes that each count as a line of their own.
#pragma once

#include <cstddef>
#include <string_view>

namespace venko {

inline constexpr std::size_t kConfigLinePart = 511;

class ConfigLines {
 public:
  explicit ConfigLines(std::string_view bytes) : bytes_(bytes) {}

  // The next line or part, or false at the end of the file. A line holding a NUL byte ends
  // there for the parser, as the C string it was read into would.
  bool Next(std::string_view& line);

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

}  // namespace venko
