/*
 * Gathers the kernel's mount list whole, then cuts it into lines and takes the fifth field of
 * each; escapes are decoded only after the cut, so a blank in a path cannot split it.
 */
#include "dos_view/mount_table.h"

#include <fcntl.h>
#include <unistd.h>

namespace venko {
namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

std::string Unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A backslash without three octal digits after it is kept as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
        IsOctal(field[i + 3])) {
      // "\134" gives 64 + 24 + 4 = 92, a backslash, which is not read again as the start of an
      // escape.
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> ParseMountPoints(std::string_view text) {
  std::vector<std::string> points;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Fields: mount id, parent id, major:minor, root, mount point, ...
    std::size_t at = 0;
    // In "36 35 98:0 / /mnt rw", at moves to 3, 6, 11 and 13.
    for (int field = 0; field < 4 && at != std::string_view::npos; ++field) {
      at = line.find(' ', at);
      if (at != std::string_view::npos) ++at;
    }
    if (at == std::string_view::npos || at >= line.size()) continue;
    std::size_t stop = line.find(' ', at);
    points.push_back(Unescape(line.substr(at, stop == std::string_view::npos ? std::string_view::npos : stop - at)));
  }
  return points;
}

std::vector<std::string> ReadMountPoints() {
  int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[16384];
  // A read may end inside a line, so parsing waits for the joined text.
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return ParseMountPoints(text);
}

}  // namespace venko
