// Replacing a file by writing a new one beside it: the new file is written, given its look,
// made durable and closed in the target's folder, then renamed over the target. Whoever
// opens or starts the target at any moment gets the old file or the new one, complete, and
// never a file that is still open for writing; a failure or a crash at any point leaves the
// target as it was.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <vector>

namespace venko {

// How the new file is to look: owner and group (kept where the user may give them), the
// permission bits (set-user-ID included) and the access and modification times.
struct NewFileLook {
  uid_t owner = static_cast<uid_t>(-1);
  gid_t group = static_cast<gid_t>(-1);
  mode_t mode = 0600;
  struct timespec accessed {};
  struct timespec modified {};
};

// Writes the bytes to a new file in the folder (a descriptor of it) and renames it over the
// target, a name in that folder. Gives 0, or the errno of the step that failed; the target
// is then untouched and no new file is left behind. Temporary files that runs killed on the
// way left in the folder are removed first.
int WriteBeside(int folder, const char* target, const std::vector<std::uint8_t>& bytes, const NewFileLook& look);

}  // namespace venko
