// Backslashes of DOS paths found character by character, so that the trail byte 5Ch of a
// double-byte character is never taken for a separator.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/bounded_text.h"

namespace venko {

// The offset of the path's last backslash, or npos.
std::size_t LastBackslash(std::string_view path);
// True when the path's last character is a backslash.
bool EndsWithBackslash(std::string_view path);
// The number of backslashes in the path.
int CountBackslashes(std::string_view path);
// The offset of the n-th backslash (n from 1) of the path, or npos when it has fewer.
std::size_t SeparatorOffset(std::string_view path, int n);

// The separator of the elements of a search path variable (PATH): ":" in Linux form, ";" in
// DOS form. The Linux form is a value that begins with an absolute host path
// ("/usr/local/bin:/usr/bin"), or one without ";" or "\" that has a "/" and no drive letter
// in front (".:/usr/bin", "bin:/usr/bin", ":/usr/bin"); anything else is the DOS form
// ("A:\BIN;A:\DOS", "A:/BIN").
char PathSeparatorOf(std::string_view value);

// The directory part of a file's full path: the path cut at its last backslash, a bare
// drive («A:») given its backslash back («A:\»).
template <std::size_t N>
void DirectoryOfPath(std::string_view fullPath, BoundedText<N>& dir) {
  std::size_t cut = LastBackslash(fullPath);
  dir.Assign(fullPath.substr(0, cut == std::string_view::npos ? fullPath.size() : cut));
  if (dir.size() == 2 && dir[1] == ':') dir.Append('\\');
}

}  // namespace venko
