// The searches through directories: the recursive walk of a drive, the file pass of one
// directory, the search of one directory of the environment variable, and the report of every
// selected file.
#pragma once

#include "common/bounded_text.h"
#include "machine/find_record.h"

namespace venko {

class Run;
struct SearchSettings;

// A DOS path of a walk: at most 127 characters.
using DosPath = BoundedText<128>;

enum class ReportResult { kContinue, kLeaveDirectory };

// The directory and everything below it; dir ends in "\" ("A:\" for a drive).
void WalkTree(Run& run, const char* dir);
// The file pass of one directory, no descent.
void SearchDirectory(Run& run, const char* dir);
// The file pass of one directory of the environment-variable search; 1 when it reported a
// file (and so printed its heading), else 0.
int SearchPathDirectory(Run& run, const char* dir, const char* label);

bool PassesFilters(const SearchSettings& settings, const FindRecord& record);
ReportResult ReportFile(Run& run, FindRecord& record, const char* dir);

// The found-file line of a record and its full path, without line end (80 columns for a
// path of up to 53 characters).
void FormatFoundLine(const char* fullPath, const FindRecord& record, BoundedText<256>& out);

}  // namespace venko
