// The registered options of the customization block: the lookup of an option word's name
// and the two listings that «--?» and «--+» print.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/custom_block.h"
#include "pc98/console.h"

namespace venko {

// The expansion of the first option record whose names select the name, or none. The name
// is upper-cased in place ("a" to "z"), as the message for an undefined option shows it.
std::optional<std::string_view> FindOption(const CustomBlock& block, std::string& name);

// " names       : expansion" for every option record, in list order, to standard output.
// Gives the number of lines.
int ListOptions(Console& console, const CustomBlock& block);

// " SELECTOR ...: template" for every command record, selectors upper-cased, to standard
// output. Gives the number of lines.
int ListCommands(Console& console, const CustomBlock& block);

}  // namespace venko
