// The argument list a child program is started with, cut from a command line, and the split
// of an archive path into its directory and its name.
#pragma once

#include <string>
#include <vector>

#include "common/bounded_text.h"

namespace venko {

inline constexpr int kMaxArguments = 15;

// Cuts the line into words at blanks (20h only; tabs and quotes mean nothing); runs of
// blanks are skipped. At most 15 words: the 15th keeps the rest of the line, blanks and all.
std::vector<std::string> SplitArguments(std::string_view line);

// When the path has a backslash after its first character, the part before its last
// backslash goes into dir and the path keeps the part after it (at most 21 bytes, never
// half a double-byte character); otherwise both stay as they are. Always gives Done (2).
int SplitDirName(BoundedText<60>& path, BoundedText<128>& dir);

}  // namespace venko
