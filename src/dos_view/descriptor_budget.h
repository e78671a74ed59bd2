// How many descriptors the DOS view may hold for folders, from the process's descriptor
// limit (RLIMIT_NOFILE), so that a walk visits every folder under any limit of 8 or more:
// with few descriptors it holds fewer and opens folders again when it needs them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace venko {

struct DescriptorBudget {
  std::size_t folders;    // descriptors of the folder cache, searched folders included
  std::size_t readAhead;  // of the read-ahead threads; 0 switches the read-ahead off
};

// Descriptors left to others: standard input, output and error, the list file, and a
// couple for the DOS files and short-lived opens of the moment.
inline constexpr std::size_t kReservedDescriptors = 5;
// The fewest the folder cache can walk with: a folder and the sub-folder opened from it.
inline constexpr std::size_t kFewestFolderDescriptors = 2;
// Below this many for itself the read-ahead is not worth its threads.
inline constexpr std::size_t kFewestReadAheadDescriptors = 12;

// The budget under a limit (the soft limit of RLIMIT_NOFILE).
DescriptorBudget BudgetForLimit(std::uint64_t limit);
// The budget under this process's limit.
DescriptorBudget ProcessDescriptorBudget();

}  // namespace venko
