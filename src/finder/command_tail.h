// The command tail as DOS hands it to the program, its rewriting before the parse, and its
// cutting into words.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/bounded_text.h"

namespace venko {

class Run;

// 128 characters and the NUL: the longest line the rewriting may produce.
using CommandTail = BoundedText<129>;
inline constexpr int kMaxWords = 29;

inline constexpr int kPreprocessGoOn = 2;
inline constexpr int kPreprocessStop = 4;

// The argument words joined by blanks, cut at the 127 characters of a DOS command tail.
void BuildCommandTail(const std::vector<std::string>& arguments, CommandTail& tail);

// Rewrites the tail in place before the parse: registered options («--name») are replaced by
// their expansions with the argument references («%1», «%%1») put in, «--?» and «--+» list
// the registered options and commands, drive-kind words («:FDD») turn into drive selections
// and disappear, and blanks inside a command-bracket group become 01h so that the group
// stays one word. Gives kPreprocessGoOn, or kPreprocessStop after a listing, after the
// message for an undefined option, or when the rewritten line would pass 128 characters.
int PreprocessCommandLine(Run& run, CommandTail& tail);

// Cuts the tail into at most 29 words at blanks (20h only), writing NULs into it; the 29th
// word runs to the end of the text. Entry 0 of the result is nullptr (no word), so the word
// count is size() - 1.
std::vector<const char*> SplitWords(CommandTail& tail);

}  // namespace venko
