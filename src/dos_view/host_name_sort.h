// A listing's entries put in bytewise order of their host names, where they lie.
#pragma once

#include "dos_view/folder_listing.h"

namespace venko {

// Sorts listing.entries by their host names, bytewise (bytes as unsigned numbers, a name
// before the longer names it starts), moving the entries themselves. The visible names serve
// the sort as scratch and are left empty (all NUL).
void SortEntriesByHostName(FolderListing& listing);

}  // namespace venko
