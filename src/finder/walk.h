// The searches through directories: the recursive walk of a drive, the file pass of one
// directory, the search of one directory of the environment variable, and the report of every
// selected file.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/bounded_text.h"
#include "machine/find_record.h"

namespace venko {

class Run;
struct SearchSettings;

// A DOS path of a walk: at most 127 characters.
using DosPath = BoundedText<128>;

enum class ReportResult { kContinue, kLeaveDirectory };

// Tells the machine which files the walks of this run report, by name, so that their details
// can be read ahead of the walk (not with a sub-path: its folders are not the ones listed
// ahead). Called at the start of each run, whose patterns may differ from the last one's.
void SelectWalkDetails(Run& run);
// The directory and everything below it; dir ends in "\" ("A:\" for a drive).
void WalkTree(Run& run, const char* dir);
// The file pass of one directory, no descent.
void SearchDirectory(Run& run, const char* dir);
// The file pass of one directory of the environment-variable search; 1 when it reported a
// file (and so printed its heading), else 0.
int SearchPathDirectory(Run& run, const char* dir, const char* label);

// The date, size and time filters; size is the file's true size (DosFiles::TrueSize).
bool PassesFilters(const SearchSettings& settings, const FindRecord& record, std::uint64_t size);
inline bool PassesFilters(const SearchSettings& settings, const FindRecord& record) {
  return PassesFilters(settings, record, record.size);
}
ReportResult ReportFile(Run& run, FindRecord& record, const char* dir);

// The found-file line of a record, its full path and its true size, without line end (80
// columns for a path of up to 53 characters and a size of up to 8 digits; a longer path
// widens the line, and a longer size widens it by its extra digits and the blank that keeps
// it apart from the time; nothing is cut).
using FoundLine = BoundedText<256>;
void FormatFoundLine(std::string_view fullPath, const FindRecord& record, std::uint64_t size, FoundLine& out);
inline void FormatFoundLine(std::string_view fullPath, const FindRecord& record, FoundLine& out) {
  FormatFoundLine(fullPath, record, record.size, out);
}

}  // namespace venko
