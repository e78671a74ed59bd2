/*
 * Keeps the run's tally of entries and folders that the search had to pass by, and turns it into
 * at most two lines on standard error. The Note functions add to the tally in the Run during the
 * walk, keeping the path of the first case. ReportUnreadable writes the lines and empties the
 * tally.
 */
#include "finder/unreadable.h"

#include "finder/run.h"
#include "machine/dos_types.h"

namespace venko {
namespace {

// Must be called after the counter is raised: a sum of 1 marks the first case, whichever kind it
// is.
void Remember(UnreadableTally& tally, std::string_view path) {
  if (tally.entries + tally.folders == 1) tally.first.Assign(path);
}

// A folder named without its closing "\" (a drive root keeps it).
std::string_view FolderName(std::string_view path) {
  // "C:\" has three characters and stays; "C:\A\" becomes "C:\A".
  return path.size() > 3 && path.back() == '\\' ? path.substr(0, path.size() - 1) : path;
}

// "1 entry", "3 folders".
template <std::size_t N>
void AppendCount(BoundedText<N>& line, int count, const char* one, const char* many) {
  line.AppendFormat("%d %s", count, count == 1 ? one : many);
}

}  // namespace

bool IsUnreadable(int dosError) { return dosError == kDosAccessDenied || dosError == kDosTooManyOpenFiles; }

void NoteUnreadableEntry(Run& run, std::string_view path) {
  UnreadableTally& tally = run.unreadable;
  ++tally.entries;
  Remember(tally, path);
}

void NoteUnreadableFolder(Run& run, std::string_view path) {
  UnreadableTally& tally = run.unreadable;
  std::string_view name = FolderName(path);
  // The closing "\" keeps the prefix test to whole names: "C:\AB\" does not start with "C:\A\".
  // The same path given twice in a row also ends here. After "C:\A\SUB\", a failing "C:\A\" leaves
  // the count at 1 and replaces the first name if that was "C:\A\SUB".
  if (tally.folders > 0 && tally.lastFolder.view().starts_with(path)) {
    // The folder counted last lay in this one (a walk with a sub-path tries D\SUB\ before
    // D\): it was this folder that could not be read, and it counts once.
    if (tally.first.view() == FolderName(tally.lastFolder.view())) tally.first.Assign(name);
    tally.lastFolder.Assign(path);
    return;
  }
  tally.lastFolder.Assign(path);
  ++tally.folders;
  Remember(tally, name);
}

void NoteFolderTooDeep(Run& run, std::string_view parent, std::string_view name, int count) {
  UnreadableTally& tally = run.unreadable;
  if (count <= 0) return;
  const bool first = tally.tooDeep == 0;
  tally.tooDeep += count;
  if (!first) return;
  tally.firstTooDeep.Assign(parent).Append(name);
  // Drops a closing "\", which remains when the name is empty or ends in one itself.
  tally.firstTooDeep.Truncate(FolderName(tally.firstTooDeep.view()).size());
}

void ReportUnreadable(Run& run) {
  UnreadableTally& tally = run.unreadable;
  if (tally.entries > 0 || tally.folders > 0) {
    BoundedText<256> line("venko: could not read ");
    if (tally.entries > 0) AppendCount(line, tally.entries, "entry", "entries");
    if (tally.entries > 0 && tally.folders > 0) line.Append(" and ");
    if (tally.folders > 0) AppendCount(line, tally.folders, "folder", "folders");
    line.Append("; the first is ").Append(tally.first.view());
    run.machine.WriteError(line.view());
  }
  if (tally.tooDeep > 0) {
    BoundedText<512> line("venko: could not reach ");
    AppendCount(line, tally.tooDeep, "folder", "folders");
    line.Append(": the DOS path is longer than 127 characters; the first is ").Append(tally.firstTooDeep.view());
    run.machine.WriteError(line.view());
  }
  tally = UnreadableTally{};
}

}  // namespace venko
