#include "dos_view/host_name_sort.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace venko {
namespace {

// The first eight bytes of a text as a big-endian number, zero-padded: comparing two of
// them compares the texts' starts bytewise, so most comparisons of a sort need no memcmp.
std::uint64_t PrefixKey(const char* text, std::size_t length) {
  std::uint64_t word = 0;
  std::memcpy(&word, text, length < 8 ? length : 8);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

// How many entries ahead a pass over entries in another order than their names' fetches the
// names.
constexpr std::ptrdiff_t kNamesAhead = 16;

// While the entries are sorted by host name their visible names are still empty: the first
// eight bytes of each hold the entry's sort number, so the sort needs no room of its own.
static_assert(sizeof(ListingEntry::visible) >= sizeof(std::uint64_t));
std::uint64_t SortNumber(const ListingEntry& e) {
  std::uint64_t number;
  std::memcpy(&number, e.visible.data(), sizeof number);
  return number;
}
void SetSortNumber(ListingEntry& e, std::uint64_t number) { std::memcpy(e.visible.data(), &number, sizeof number); }

// Sorts entries [begin, end), whose host names agree in their first `depth` bytes, by
// those names: by the next eight bytes as one number, then each run of equal numbers by the
// eight after them. A folder of many names with one long start (a system folder's or a
// generated one's) sorts by numbers too, where a comparison of the tails would look at the
// names again and again. The entries themselves are moved: they lie side by side, where an
// index would send every comparison to another place of memory.
void SortRange(FolderListing& listing, std::size_t begin, std::size_t end, std::size_t depth) {
  ListingEntry* const first = listing.entries.data() + begin;
  ListingEntry* const last = listing.entries.data() + end;
  for (ListingEntry* e = first; e != last; ++e) {
    // Below the first eight bytes the entries are no longer in the order of their names in
    // memory: the name a few entries on is asked for ahead.
    if (last - e > kNamesAhead) __builtin_prefetch(listing.HostName(e[kNamesAhead]) + depth);
    SetSortNumber(*e, e->nameLength > depth ? PrefixKey(listing.HostName(*e) + depth, e->nameLength - depth) : 0);
  }
  // Of equal numbers the shorter name first: a name that ends with these eight bytes is the
  // start of the others (one that ends before them has the smaller number: names never hold
  // a NUL).
  std::sort(first, last, [](const ListingEntry& a, const ListingEntry& b) {
    const std::uint64_t x = SortNumber(a), y = SortNumber(b);
    return x != y ? x < y : a.nameLength < b.nameLength;
  });
  for (ListingEntry* run = first; run != last;) {
    const std::uint64_t number = SortNumber(*run);
    ListingEntry* runEnd = run + 1;
    while (runEnd != last && SortNumber(*runEnd) == number) ++runEnd;
    ListingEntry* longer = run;
    while (longer != runEnd && longer->nameLength <= depth + 8) ++longer;
    if (runEnd - longer > 1) {
      SortRange(listing, static_cast<std::size_t>(longer - listing.entries.data()),
                     static_cast<std::size_t>(runEnd - listing.entries.data()), depth + 8);
    }
    run = runEnd;
  }
}

}  // namespace

void SortEntriesByHostName(FolderListing& listing) {
  SortRange(listing, 0, listing.entries.size(), 0);
  for (ListingEntry& e : listing.entries) e.visible.fill('\0');
}

}  // namespace venko
