#include "finder/tree_files.h"
#include "finder/path_text.h"

#include <string_view>

namespace venko {

namespace {

constexpr int kEndOfFile = 0x1A;  // Ctrl-Z ends a file read in text mode

// Where a directory line goes: just after the stopAfter-th "\" of the path, or at its end
// when the path has fewer (stopAfter 0 stops at the end, as fstree.dat's depth 0 does).
// The name and a "\" replace everything from there on. A directory whose path would pass
// 127 characters is not placed: the path keeps its parent, and the lines that the tree puts
// below that directory are passed over too, until a line at its level or above comes.
bool PlaceDirectory(TreePath& current, int stopAfter, std::string_view name) {
  DosPath& path = current.path;
  std::size_t cut = SeparatorOffset(path.view(), stopAfter);
  std::size_t stop = cut == std::string_view::npos ? path.size() : cut + 1;
  if (current.overflowLevel >= 0) {
    // Still below the directory that did not fit: a line deeper than its level, or one that
    // goes at the end of the path, belongs under it.
    if (stopAfter == 0 || stopAfter > current.overflowLevel) return false;
    current.overflowLevel = -1;
  }
  if (stop + name.size() + 1 > DosPath::kMaxLength) {
    path.Truncate(stop);
    if (current.tooLong++ == 0) current.firstTooLong.Assign(path.view()).Append(name);
    current.overflowLevel = CountBackslashes(path.view());
    return false;
  }
  path.Truncate(stop);
  path.Append(name).Append('\\');
  return true;
}

// The root line appends "\" to the path ("C:" becomes "C:\").
bool PlaceRoot(TreePath& current) {
  if (current.path.size() + 1 > DosPath::kMaxLength) return false;
  current.path.Append('\\');
  current.overflowLevel = -1;
  return true;
}

// One fdtree.dat line: a root line, a directory line, or neither (false: read the next).
bool FdTreeLine(std::string_view line, TreePath& current) {
  if (line.find('\\') != std::string_view::npos) return PlaceRoot(current);
  std::size_t dash = line.find('-');
  // A line without "-" names no directory; its name would begin past its end.
  if (dash == std::string_view::npos) return false;
  int depth = static_cast<int>(dash / 3);
  BoundedText<kTreeLineLimit + 1> name;
  for (char c : line.substr(dash + 1)) {
    auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x80 && c != '|' && c != '-') name.Append(c);
  }
  return PlaceDirectory(current, depth + 1, name.view());
}

// A pair of bytes of fstree.dat that draws one level of the tree.
bool IsDepthPair(unsigned char first, unsigned char second) {
  return (first == 0x81 && second == 0x40) ||
         (first == 0x86 && (second == 0xA4 || second == 0xBE || second == 0xB6));
}

bool FsTreeLine(std::string_view line, TreePath& current) {
  if (!line.empty() && line[0] == '\\') return PlaceRoot(current);
  int depth = 0;
  BoundedText<kTreeLineLimit + 1> name;
  for (std::size_t i = 0; i + 1 < line.size(); i += 2) {
    auto first = static_cast<unsigned char>(line[i]);
    auto second = static_cast<unsigned char>(line[i + 1]);
    if (IsDepthPair(first, second)) {
      ++depth;
      continue;
    }
    for (unsigned char byte : {first, second}) {
      if (byte >= 0x20 && byte <= 0x7F) name.Append(static_cast<char>(byte));
    }
  }
  return PlaceDirectory(current, depth, name.view());
}

}  // namespace

bool TreeLineReader::Next(TreeLine& line) {
  line.Clear();
  while (!ended_ && line.size() < kTreeLineLimit) {
    int byte = reader_.At(position_);
    if (byte < 0 || byte == kEndOfFile) {
      ended_ = true;
      break;
    }
    ++position_;
    // Text mode: a CR just before an LF is not seen.
    if (byte == '\r' && reader_.At(position_) == '\n') continue;
    line.Append(static_cast<char>(byte));
    if (byte == '\n') break;
  }
  return !line.empty();
}

namespace {
// A line as the C string functions see it: up to its first NUL.
std::string_view TextOf(const TreeLine& line) {
  std::string_view text = line.view();
  return text.substr(0, text.find('\0'));
}
}  // namespace

bool ReadFdTreeLine(TreeLineReader& reader, TreePath& current) {
  TreeLine line;
  while (reader.Next(line)) {
    if (FdTreeLine(TextOf(line), current)) return true;
  }
  return false;
}

bool ReadFsTreeLine(TreeLineReader& reader, TreePath& current) {
  TreeLine line;
  while (reader.Next(line)) {
    if (FsTreeLine(TextOf(line), current)) return true;
  }
  return false;
}

}  // namespace venko
