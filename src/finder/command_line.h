// The finder's command line: options, drive words and file types turned into
// SearchSettings and the run-local values of ParseResult; the check for options that do not
// go together; the usage text and the refusal messages.
#pragma once

#include <span>

#include "common/custom_block.h"
#include "finder/parse_environment.h"
#include "finder/search_settings.h"

namespace venko {

// Parses the words last to first. The caller has already set runFlags (its start value
// from the block and optionsOnly); the parse only sets and clears the bits it owns.
void ParseCommandLine(std::span<const char* const> words, ParseEnvironment& env, const CustomBlock& block,
                      SearchSettings& settings, ParseResult& result);

// Sets result.errorCode after the parse and gives it: 1 usage, 2 NOT pattern with memory or
// random mode, 3 no file type, 5 file management with list file or counts, 6 option P
// variable not usable, 7 continuous modes that contradict each other (or option P's
// variable not usable under floppy repeat). Later checks override earlier ones.
int CheckConflicts(const SearchSettings& settings, ParseResult& result);

// The 22 lines of the usage screen in Shift-JIS, each ended by "\r\n".
extern const char kUsageText[];

// The Shift-JIS refusal text of an error code 2, 3, 5, 6 or 7 (nullptr for any other).
const char* RefusalMessage(int errorCode);
// The same, telling apart the two conditions of code 7: option P without a usable value
// under floppy repeat is reported as the missing variable, as without R.
const char* RefusalMessage(const SearchSettings& settings, const ParseResult& result);

// Whether option P's value can be searched: not empty and beginning with printable ASCII.
bool EnvValueUsable(const ParseResult& result);

}  // namespace venko
