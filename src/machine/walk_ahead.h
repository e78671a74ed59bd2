// What the walk tells the DOS view of the walks to come, so that the view may read ahead of
// them on other threads: the folders it will go through, the files it will report, whether it
// reads those files from their start. A view that reads nothing ahead may ignore every hint;
// the DOS services (dos_files.h) give the same results either way, only sooner.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/details_selector.h"

namespace venko {

class WalkAhead {
 public:
  virtual ~WalkAhead() = default;

  // A walk goes through the directory `dir` (ending in "\") and then, depth-first, into its
  // sub-directories in the order find gives them: they may be listed ahead of it. A search
  // that is not told so reads only what it asks for.
  virtual void WalkThrough(const char* dir) = 0;
  // The files that the walks to come report (nullptr: none known): the details of those in
  // the folders listed ahead of a walk may be read ahead as well, so LoadDetails finds them
  // read. Details read ahead are as current as the listing they came with.
  virtual void SelectDetailsAhead(std::shared_ptr<const DetailsSelector> selector) = 0;
  // The run reads every file it reports from its start (the archive search): from now on
  // the files that the details selector selects and that are smaller than `bytes` may be
  // read whole ahead of the file passes of find-first/next, by other threads, for
  // OpenFound; 0 stops it. Runs that do not ask never read a file's contents ahead.
  virtual void ReadHeadsAhead(std::uint32_t bytes) = 0;
  // Something outside the program may have changed folders (a child program ran, a disk was
  // changed): what was read ahead or kept of listings is checked against their folders again
  // before it is used.
  virtual void ForgetListings() = 0;
};

}  // namespace venko
