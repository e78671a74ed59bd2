// The registered commands of the customization block as file management uses them: the
// selector test, the lookup of the command that fits a file and an action, and the expansion
// of a command template into a command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/bounded_text.h"
#include "finder/search_settings.h"

namespace venko {

class Run;

// Patterns of a selector longer than this select nothing.
inline constexpr int kMaxSelectorPattern = 35;

// 0 when the blank-separated patterns of the list select the name (some plain pattern hits,
// no NOT pattern hits), else 1 or 2. The list ends at NUL or "="; each pattern is
// upper-cased, the name is taken as it is.
int MatchSelector(const char* patterns, const char* name, char notChar);

// The command template of the n-th command record (from 1) that is offered for an action
// bit of the mask and whose selector selects the name, or nullptr. A found record sets
// run.waitAfterCommand: 1 when its wait mask shares a bit with the mask, else 0.
const char* FindCommand(Run& run, std::uint8_t actionMask, const char* name, int n);

// A found file's bare name as a word of a command line: a name that begins with "-" (a
// legal DOS name) is written «.\-NAME», the same file, so that no program takes it for an
// option.
std::string FileWord(std::string_view name);

// 78 characters and the longest single substitution (a program name of the environment,
// longer than any 127-character path) and the NUL: the expansion is never cut inside a
// substitution.
inline constexpr std::size_t kExpansionStop = 78;
using ExpandedCommand = BoundedText<kExpansionStop + 1 + kProgramNameMax + 1>;

// Expands the macros of a template ($a first text, $b pack archive, $e editor, $f second
// text, $i/$k target path, $l archiver, $m file manager, $n third text, $p pager; #k and #n
// clear run.waitAfterCommand, #w asks for a destination) into out. The expansion ends after
// the element that takes the output past 78 characters. Gives 1 when the template holds
// #w, else 0.
int ExpandTemplate(Run& run, const char* templateText, ExpandedCommand& out, const char* first,
                   const char* second, const char* third);

}  // namespace venko
