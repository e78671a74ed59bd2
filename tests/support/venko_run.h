// Runs the built finder on a temporary tree: the tree is drive A and the working folder.
#pragma once

#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_tree.h"

namespace venko::testing {

// The options of a run with the tree as drive A and as the working folder; the environment
// entries (NAME=VALUE) come after the usual ones.
ProcessOptions OnDrive(const TempTree& tree, std::vector<std::string> arguments,
                       std::vector<std::string> environment = {});

ProcessResult RunVenko(const TempTree& tree, std::vector<std::string> arguments,
                       std::vector<std::string> environment = {});

// Copies the built finder into the tree as `venko`, runnable by every user (so that a test may
// run it as another user wherever the build lies); gives its path.
std::string CopyOfFinder(const TempTree& tree);

// The lines of a program's output, without their line ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace venko::testing
