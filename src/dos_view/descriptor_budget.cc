/*
 * Splits the descriptor limit: the reserve comes off first, the read-ahead gets at most half, and
 * the folders get the rest.
 */
#include "dos_view/descriptor_budget.h"

#include <sys/resource.h>

#include <algorithm>

#include "dos_view/listing_read_ahead.h"

namespace venko {

DescriptorBudget BudgetForLimit(std::uint64_t limit) {
  const std::uint64_t available = limit > kReservedDescriptors ? limit - kReservedDescriptors : 0;
  // Half for the read-ahead up to its own bound, when that half is worth it.
  std::uint64_t readAhead = std::min<std::uint64_t>(available / 2, ListingReadAhead::kMaxDescriptors);
  // A limit of 20 leaves 15; half is 7, below 12, so the folders keep all 15.
  if (readAhead < kFewestReadAheadDescriptors) readAhead = 0;
  const std::uint64_t folders = std::max<std::uint64_t>(available - readAhead, kFewestFolderDescriptors);
  return {static_cast<std::size_t>(folders), static_cast<std::size_t>(readAhead)};
}

DescriptorBudget ProcessDescriptorBudget() {
  struct rlimit limit {};
  // An unreadable or infinite limit counts as 1048576.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return BudgetForLimit(1 << 20);
  return BudgetForLimit(limit.rlim_cur);
}

}  // namespace venko
