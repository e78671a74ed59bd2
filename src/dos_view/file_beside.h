// A new file written beside its destination, in the destination's folder, that takes the
// destination's name only once it is complete: whoever opens the name at any moment gets the
// old file or the new one, whole, and a failure or a crash at any point leaves the old one as
// it was. The finder's copy and list file (through the DOS view's handles) and the
// customizer's rewrite of the finder both go this way.
//
// The new file has no name where the file system allows it (O_TMPFILE); elsewhere it has a
// temporary one, "PREFIX-PID-N.tmp", locked (flock) while its run lives, so that a later run
// can tell the temporaries of runs that were killed from those of runs still at work and
// remove the first. The lock is held through a descriptor that only reads, so that it never
// makes the file busy (ETXTBSY) for a start of a program that has taken the destination's
// name.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace venko {

// Removes the temporaries that runs ended on the way left in the folder (a descriptor of it):
// files of the prefix's names whose lock nobody holds (where the file system has no locks,
// whose process is gone). Gives the number removed.
int RemoveStaleTemporaries(int folder, std::string_view prefix);

class FileBeside {
 public:
  FileBeside() = default;
  ~FileBeside() { Discard(); }
  FileBeside(FileBeside&& other) noexcept { *this = std::move(other); }
  FileBeside& operator=(FileBeside&& other) noexcept;

  // Makes the new file, open for reading and writing, in the folder (a descriptor that the
  // caller keeps open until the file is put in place or discarded), with the permission bits
  // `mode` (which the umask narrows): nameless where the file system allows it and `unnamed`
  // is set, under a temporary name of the prefix otherwise. Gives 0 or the errno.
  int Create(int folder, std::string_view prefix, mode_t mode, bool unnamed = true);
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // A temporary name shows in the folder while the file is written.
  bool Named() const { return !name_.empty(); }

  // Gives the complete file the name `target` (in the folder) and closes it. Without
  // `replace` only where the name is free (EEXIST otherwise); with it, the file is made
  // durable first (fsync: its data and its look) and then renamed over the target in one
  // step. The writing descriptor is closed before the file takes the name (a program open
  // for writing cannot be started). Gives 0 or the errno; on a failure the target is as it
  // was and nothing of the new file is left.
  int PutInPlace(const char* target, bool replace);
  // Closes the new file and removes what there is of it.
  void Discard();

 private:
  int GiveTemporaryName();
  int CloseWriting();

  int folder_ = -1;
  int fd_ = -1;
  int lock_ = -1;
  std::string prefix_;
  std::string name_;  // the temporary name, while it has one
};

}  // namespace venko
