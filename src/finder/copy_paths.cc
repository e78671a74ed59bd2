#include "finder/copy_paths.h"

#include <cstring>

#include "common/sjis.h"
#include "finder/run.h"
#include "machine/find_record.h"
#include "finder/path_text.h"

namespace venko {

namespace {


bool HasDrive(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

// What a path names: nothing, a directory or something else (a file).
enum class Entry { kNone, kDirectory, kOther };

Entry EntryAt(Run& run, const char* path) {
  std::string_view text(path);
  if (HasDrive(text) && (text.size() == 2 || (text.size() == 3 && text[2] == '\\'))) {
    return run.Dos().DriveExists(sjis::UpperAscii(text[0]) - 'A') ? Entry::kDirectory : Entry::kNone;
  }
  std::uint8_t attribute = 0;
  if (run.Dos().GetAttributes(path, &attribute) != kDosOk) return Entry::kNone;
  return (attribute & kAttrDirectory) ? Entry::kDirectory : Entry::kOther;
}

// The path made absolute (X:\...): a path without a drive is taken on the current drive, a
// path that does not start at a root is joined with its drive's current directory. False when
// the drive does not exist or the result would not fit.
bool AbsolutePath(Run& run, std::string_view path, BoundedText<256>& out) {
  DosFiles& dos = run.Dos();
  int drive = dos.CurrentDrive();
  if (HasDrive(path)) {
    drive = sjis::UpperAscii(path[0]) - 'A';
    path.remove_prefix(2);
  }
  if (drive < 0 || drive >= 16 || !dos.DriveExists(drive)) return false;
  out.Clear();
  out.Append(static_cast<char>('A' + drive)).Append(":\\");
  if (!path.empty() && path[0] == '\\') {
    path.remove_prefix(1);
  } else {
    char current[64];
    if (dos.GetCurrentDirectory(drive, current) != kDosOk) return false;
    out.Append(current);
    if (current[0] != '\0' && !path.empty()) out.Append('\\');
  }
  out.Append(path);
  return out.size() < out.kMaxLength;
}

}  // namespace

PathResult NormalizePath(char* path) {
  std::string_view text(path);
  int colons = 0;
  for (std::size_t i = 0; i < text.size(); i += sjis::CharLength(text, i)) {
    if (text[i] == ':') ++colons;
  }
  if (colons > 1) return PathResult::kRefused;
  std::size_t out = 0;
  bool afterSeparator = false;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t width = sjis::CharLength(text, i);
    bool separator = width == 1 && text[i] == '\\';
    if (!(separator && afterSeparator)) {
      // Moving left within the same buffer: the bytes ahead are read before they are written.
      std::memmove(path + out, path + i, width);
      out += width;
    }
    afterSeparator = separator;
    i += width;
  }
  path[out] = '\0';
  return PathResult::kDone;
}

PathResult MakeDirectories(Run& run, char* path, std::size_t capacity) {
  // Made absolute first, so that the directories made are the ones a later use of the path
  // reaches, wherever the current directory is by then.
  BoundedText<256> full;
  std::string_view given(path);
  if (HasDrive(given) && given.size() >= 3 && given[2] == '\\') {
    full.Assign(given);
  } else if (!AbsolutePath(run, given, full)) {
    return PathResult::kRefused;
  }
  if (NormalizePath(full) != PathResult::kDone) return PathResult::kRefused;
  if (!EndsWithBackslash(full.view())) full.Append('\\');
  if (full.size() + 1 > capacity || full.size() >= full.kMaxLength) return PathResult::kRefused;

  // Each directory from the root down: a part that exists as a file refuses the whole path.
  std::string_view rest = full.view().substr(full.size() > 3 ? 3 : full.size());
  for (int k = 1;; ++k) {
    std::size_t at = SeparatorOffset(rest, k);
    if (at == std::string_view::npos) break;
    BoundedText<256> part(full.view().substr(0, 3 + at));
    Entry entry = EntryAt(run, part.c_str());
    if (entry == Entry::kOther) return PathResult::kRefused;
    if (entry == Entry::kNone) run.Dos().MakeDirectory(part.c_str());
  }
  std::memcpy(path, full.c_str(), full.size() + 1);
  return PathResult::kDone;
}

}  // namespace venko
