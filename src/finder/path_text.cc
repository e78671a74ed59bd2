/*
 * Walks DOS paths character by character from the first byte, as only such a scan tells a
 * backslash from a trail byte, and picks a search path's separator by its marks.
 */
#include "finder/path_text.h"

#include "common/sjis.h"

namespace venko {

std::size_t LastBackslash(std::string_view path) {
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); i += sjis::CharLength(path, i)) {
    if (path[i] == '\\') last = i;
  }
  return last;
}

bool EndsWithBackslash(std::string_view path) {
  // Without the empty test, size() - 1 would wrap round to npos, equal to the result for no
  // backslash, and "" would give true.
  return !path.empty() && LastBackslash(path) == path.size() - 1;
}

int CountBackslashes(std::string_view path) {
  int count = 0;
  for (std::size_t i = 0; i < path.size(); i += sjis::CharLength(path, i)) count += path[i] == '\\';
  return count;
}

std::size_t SeparatorOffset(std::string_view path, int n) {
  int seen = 0;
  for (std::size_t i = 0; i < path.size(); i += sjis::CharLength(path, i)) {
    // For "A:\X\Y" and n = 2 this gives 4; an n below 1 matches nothing, since seen is already 1
    // at the first backslash.
    if (path[i] == '\\' && ++seen == n) return i;
  }
  return std::string_view::npos;
}

char PathSeparatorOf(std::string_view value) {
  if (!value.empty() && value[0] == '/') return ':';
  const bool dosMarks = value.find_first_of(";\\") != std::string_view::npos;
  const bool driveInFront = value.size() >= 2 && value[1] == ':' &&
                            ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'));
  // A value without any "/", such as "bin" or an empty one, falls to ";".
  return !dosMarks && !driveInFront && value.find('/') != std::string_view::npos ? ':' : ';';
}

}  // namespace venko
