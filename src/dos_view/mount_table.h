// The mount points of the host, read once from /proc/self/mountinfo, so that the DOS view can
// show a folder on another file system as empty without a system call per folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace venko {

// The mount point field of every line of a mountinfo text, with its octal escapes
// ("\040" for a blank) decoded. Lines that are too short are skipped.
std::vector<std::string> ParseMountPoints(std::string_view mountinfo);

// The mount points of this process's mount namespace (empty when /proc is not there).
std::vector<std::string> ReadMountPoints();

}  // namespace venko
