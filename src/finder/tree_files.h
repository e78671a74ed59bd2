// The directory-tree files that file managers leave in a drive's root: "fdtree.dat" (a tree
// drawn with ASCII characters) and "fstree.dat" (drawn with two-byte Shift-JIS characters).
// Each reader takes the next line and rewrites the current directory path from it.
#pragma once

#include <cstdint>

#include "common/bounded_text.h"
#include "finder/byte_source.h"
#include "finder/walk.h"

namespace venko {

// At most this many characters are read as one line; a longer line comes in parts, each
// part a line of its own.
inline constexpr std::size_t kTreeLineLimit = 126;
using TreeLine = BoundedText<kTreeLineLimit + 1>;

// Lines of a file read as a DOS C runtime reads it in text mode: CR LF becomes LF, 1Ah ends
// the file, and each line keeps its LF.
class TreeLineReader {
 public:
  explicit TreeLineReader(ByteSource& source) : reader_(source) {}
  // The next line (or part of a long one); false at the end of the file.
  bool Next(TreeLine& line);

 private:
  WindowedReader reader_;
  std::uint64_t position_ = 0;
  bool ended_ = false;
};

// The current directory path of a tree: the drive and a colon at the start, and after every
// line a path that ends in "\". A directory whose path would not fit a walk's 127 characters
// cannot be searched; it and the lines below it are passed over (see tree_files.cc).
struct TreePath {
  DosPath path;
  int overflowLevel = -1;  // "\" count of the too-long directory's parent, -1 when none
  // The directories passed over for their length since the caller last took them: how
  // many, and the DOS path of the first (which may be longer than a DOS path can be).
  int tooLong = 0;
  BoundedText<256> firstTooLong;

  explicit TreePath(char driveLetter) {
    path.Append(driveLetter);
    path.Append(':');
  }
};

// Read the next line of the tree file; true when the path now names a directory to search
// (after a root line or a directory line), false at the end of the file.
bool ReadFdTreeLine(TreeLineReader& reader, TreePath& current);
bool ReadFsTreeLine(TreeLineReader& reader, TreePath& current);

}  // namespace venko
