#include "finder/walk.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "finder/archive_search.h"
#include "finder/byte_source.h"
#include "finder/file_menu.h"
#include "finder/list_file.h"
#include "finder/messages.h"
#include "finder/patterns.h"
#include "finder/run.h"
#include "finder/totals.h"
#include "finder/unreadable.h"

namespace venko {

namespace {

constexpr std::uint8_t kFileMask = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;  // 27h
constexpr std::uint8_t kDirectoryMask = kAttrDirectory;                                      // 10h

// Joins the parts into out; false when the result would not fit in a walk's path buffer.
bool Join(DosPath& out, std::string_view a, std::string_view b, std::string_view c = {}) {
  if (a.size() + b.size() + c.size() > DosPath::kMaxLength) return false;
  out.Assign(a).Append(b).Append(c);
  return true;
}

// The details of an entry the search goes on to report. An entry that is gone is passed by
// as if the folder had been listed a moment later; one that is there but cannot be read is
// passed by and counted. Either way nothing is shown of it: its details are not known.
bool LoadDetailsOrPass(Run& run, FindRecord& record, const char* dir) {
  int result = run.Dos().LoadDetails(record);
  if (result == kDosOk) return true;
  if (result != kDosFileNotFound) {
    DosPath path;
    if (Join(path, dir, run.settings.subPath.view(), record.name)) NoteUnreadableEntry(run, path.view());
  }
  return false;
}

// A search of "FOLDER\*.*" that found the folder unreadable counts the folder.
void NoteIfUnreadable(Run& run, int result, const DosPath& pattern) {
  if (IsUnreadable(result)) NoteUnreadableFolder(run, pattern.view().substr(0, pattern.size() - 3));
}

enum class KeyPoll { kWalk, kEveryEntry };

// The file pass over one directory: every entry that the patterns select is reported.
void FilePass(Run& run, const char* dir, WalkRule rule, KeyPoll poll) {
  DosPath pattern;
  // A folder whose search would not fit a DOS path is passed by and counted.
  if (!Join(pattern, dir, run.settings.subPath.view(), "*.*")) {
    NoteFolderTooDeep(run, dir, run.settings.subPath.view());
    return;
  }
  DosFiles& dos = run.Dos();
  FindRecord record;
  int first = dos.FindFirst(pattern.c_str(), kFileMask, record);
  NoteIfUnreadable(run, first, pattern);
  int r = first;
  for (; r == kDosOk; r = dos.FindNext(record)) {
    bool qualifies = MatchWalkPatterns(run.settings, record.name, rule, run.NotChar());
    if (qualifies && ReportFile(run, record, dir) == ReportResult::kLeaveDirectory) return;
    if (poll == KeyPoll::kEveryEntry) {
      PollAbortAndPause(run);
    } else if (rule == WalkRule::kFirstDecisive || !qualifies) {
      PollQuit(run);
    }
  }
  // A search that broke off after its first entries (a damaged directory of a disk image)
  // counts the folder too; the file pass alone says so, the folder pass reads the same.
  if (r != first) NoteIfUnreadable(run, r, pattern);
}

WalkRule RuleOf(const SearchSettings& settings) {
  return settings.Has(kMultiPattern) ? WalkRule::kFirstDecisive : WalkRule::kSinglePattern;
}

// The walk's own decision, on a copy of the settings: the read-ahead threads call it while
// the run goes on.
class WalkPatternSelector final : public DetailsSelector {
 public:
  WalkPatternSelector(const SearchSettings& settings, char notChar)
      : settings_(settings), rule_(RuleOf(settings)), notChar_(notChar) {}
  bool Selects(const char* visibleName) const override {
    return MatchWalkPatterns(settings_, visibleName, rule_, notChar_);
  }

 private:
  const SearchSettings settings_;
  const WalkRule rule_;
  const char notChar_;
};

}  // namespace

void SelectWalkDetails(Run& run) {
  if (!run.settings.subPath.empty()) {
    run.Ahead().SelectDetailsAhead(nullptr);
    run.Ahead().ReadHeadsAhead(0);
    return;
  }
  run.Ahead().SelectDetailsAhead(std::make_shared<WalkPatternSelector>(run.settings, run.NotChar()));
  // The archive search reads every file it reports from its start, and takes a file smaller
  // than the scanner's window whole in its first read: such files may be read ahead.
  run.Ahead().ReadHeadsAhead(run.settings.Has(kArchiveSearch) ? WindowedReader::kCapacity : 0);
}

void WalkTree(Run& run, const char* dir) {
  run.Ahead().WalkThrough(dir);
  FilePass(run, dir, RuleOf(run.settings), KeyPoll::kWalk);

  DosPath pattern;
  if (!Join(pattern, dir, "*.*")) return;
  DosFiles& dos = run.Dos();
  FindRecord record;
  int first = dos.FindFirst(pattern.c_str(), kDirectoryMask, record);
  if (IsUnreadable(first)) NoteUnreadableFolder(run, dir);
  for (int r = first; r == kDosOk; r = dos.FindNext(record)) {
    if ((record.attribute & kAttrDirectory) && record.name[0] != '.') {
      DosPath child;
      // A folder whose search would not fit a DOS path cannot be listed: it is passed by and
      // counted, so that the search never looks complete when it is not.
      if (Join(child, dir, record.name, "\\") && FolderSearchFits(child.size())) {
        WalkTree(run, child.c_str());
      } else {
        NoteFolderTooDeep(run, dir, record.name);
      }
    } else {
      PollAbortAndPause(run);
    }
  }
}

void SearchDirectory(Run& run, const char* dir) {
  FilePass(run, dir, RuleOf(run.settings), KeyPoll::kEveryEntry);
}

int SearchPathDirectory(Run& run, const char* dir, const char* label) {
  SearchSettings& settings = run.settings;
  DosPath pattern;
  if (!Join(pattern, dir, settings.subPath.view(), "*.*")) {
    NoteFolderTooDeep(run, dir, settings.subPath.view());
    return 0;
  }
  // A single pattern is matched by the single-pattern rule here as in the other searches, so
  // that a lone NOT pattern selects what it does not match everywhere alike.
  WalkRule rule = settings.walkPatternCount > 1 ? WalkRule::kFirstDecisive : WalkRule::kSinglePattern;
  DosFiles& dos = run.Dos();
  FindRecord record;
  bool headingShown = false;
  int first = dos.FindFirst(pattern.c_str(), kFileMask, record);
  NoteIfUnreadable(run, first, pattern);
  int r = first;
  for (; r == kDosOk; r = dos.FindNext(record)) {
    if (MatchWalkPatterns(settings, record.name, rule, run.NotChar())) {
      if (LoadDetailsOrPass(run, record, dir) && PassesFilters(settings, record, dos.TrueSize(record))) {
        if (!headingShown) {
          run.console.StdoutPrintf(text::kPathHeading, dir, label);
          headingShown = true;
        }
        if (ReportFile(run, record, dir) == ReportResult::kLeaveDirectory) return 1;
      }
    }
    PollAbortAndPause(run);
  }
  if (r != first) NoteIfUnreadable(run, r, pattern);
  return headingShown ? 1 : 0;
}

bool PassesFilters(const SearchSettings& settings, const FindRecord& record, std::uint64_t size) {
  if (settings.Has(kDateFilter)) {
    if (settings.Has(kDateExact) ? record.date != settings.dateLow
                                 : record.date < settings.dateLow || record.date > settings.dateHigh)
      return false;
  }
  if (settings.Has(kSizeFilter)) {
    if (settings.Has(kSizeExact) ? size != settings.sizeLow : size < settings.sizeLow || size > settings.sizeHigh)
      return false;
  }
  if (settings.Has(kTimeFilter)) {
    if (settings.HasAction(kTimeExact) ? record.time != settings.timeLow
                                       : record.time < settings.timeLow || record.time > settings.timeHigh)
      return false;
  }
  return true;
}

// The found-file line, "%-53s%s/%2d/%2d %02d:%02d%8llu%s", put together by hand: it is
// written once per reported file, and the C library's formatter costs more than the walk. A
// size wider than its 8 columns keeps one blank after the time, so that the two stay apart.
void FormatFoundLine(std::string_view fullPath, const FindRecord& record, std::uint64_t size, FoundLine& out) {
  // What follows the path: the stamp (14), the size (8 columns, or a blank and up to 20
  // digits) and the attributes (5).
  char tail[14 + 21 + 5];
  char* at = tail;
  // Every field of a packed stamp is below 100: hours to 31, minutes to 63, months to 15.
  auto twoColumns = [&](unsigned value, char pad) {
    at[0] = value >= 10 ? static_cast<char>('0' + value / 10) : pad;
    at[1] = static_cast<char>('0' + value % 10);
    at += 2;
  };
  // The year written out ("1994") without its first two characters: 1980..2107 has four.
  const unsigned year = (record.date >> 9) + 1980u;
  twoColumns(year % 100, '0');
  *at++ = '/';
  twoColumns((record.date >> 5) & 0x0F, ' ');
  *at++ = '/';
  twoColumns(record.date & 0x1F, ' ');
  *at++ = ' ';
  twoColumns(record.time >> 11, '0');
  *at++ = ':';
  twoColumns((record.time >> 5) & 0x3F, '0');
  char digits[20];
  char* const digitsEnd = digits + sizeof digits;
  char* first = digitsEnd;
  do {
    *--first = static_cast<char>('0' + size % 10);
    size /= 10;
  } while (size != 0);
  const std::size_t count = static_cast<std::size_t>(digitsEnd - first);
  if (count > 8) {
    *at++ = ' ';
  } else {
    std::memset(at, ' ', 8 - count);
    at += 8 - count;
  }
  std::memcpy(at, first, count);
  at += count;
  at[0] = ' ';
  at[1] = (record.attribute & kAttrArchive) ? 'A' : '-';
  at[2] = (record.attribute & kAttrReadOnly) ? 'R' : '-';
  at[3] = (record.attribute & kAttrHidden) ? 'H' : '-';
  at[4] = (record.attribute & kAttrSystem) ? 'S' : '-';
  at += 5;
  // The path padded to 53 columns (a longer one pushes the rest along); a walk's path is at
  // most 127 bytes, so the whole line fits.
  static constexpr std::string_view kPadding = "                                                     ";
  static_assert(kPadding.size() == 53);
  out.Assign(fullPath);
  if (fullPath.size() < kPadding.size()) out.Append(kPadding.substr(fullPath.size()));
  out.Append(std::string_view(tail, static_cast<std::size_t>(at - tail)));
}

ReportResult ReportFile(Run& run, FindRecord& record, const char* dir) {
  PollAbortAndPause(run);
  SearchSettings& settings = run.settings;
  // The archive search opens every file it reports: opened first, the file gives its line's
  // details as well. Where that fails the file goes the usual way, and its open is tried
  // again (and reported) by the archive search.
  OpenedArchive archive(run.Dos());
  if (settings.Has(kArchiveSearch)) run.Dos().OpenFound(record, archive.Out());
  if (archive.Handle() < 0 && !LoadDetailsOrPass(run, record, dir)) return ReportResult::kContinue;
  const std::uint64_t size = run.Dos().TrueSize(record);
  if (!PassesFilters(settings, record, size)) return ReportResult::kContinue;

  DosPath fullPath;
  // A name that would take the path past 127 characters cannot be named: it is passed by.
  if (!Join(fullPath, dir, settings.subPath.view(), record.name)) return ReportResult::kContinue;

  if (settings.Has(kNamesOnly)) {
    run.console.Write(fullPath.view());
    run.console.Write("\r\n");
  } else if (!settings.Has(kCountOnly)) {
    FoundLine line;
    FormatFoundLine(fullPath.view(), record, size, line);
    run.console.Write(line.view());
    run.console.EndRecord();
  }

  SearchTotals& totals = run.totals;
  ++totals.filesInUnit;
  ++totals.filesInRun;
  totals.bytesInRun += static_cast<std::int64_t>(size);

  if (settings.Has(kArchiveSearch)) {
    // An archive counts when members matched or when it could not be opened; one without a
    // matching member goes no further.
    if (SearchArchive(run, fullPath.c_str(), size, archive) == 0) return ReportResult::kContinue;
    ++totals.archivesInUnit;
    ++totals.archivesInRun;
  }

  if (settings.Has(kListFileOn)) {
    WriteListLine(run, fullPath.view());
    return ReportResult::kContinue;
  }
  if (settings.Has(kFileManagement)) {
    switch (PerFileMenu(run, fullPath.c_str(), record.name)) {
      case MenuResult::kDeleted:
        // The file stays counted; its bytes are gone.
        totals.bytesInRun -= static_cast<std::int64_t>(size);
        break;
      case MenuResult::kSkipDirectory:
        return ReportResult::kLeaveDirectory;
      default:
        break;
    }
  }
  return ReportResult::kContinue;
}

}  // namespace venko
