// Which entries of the folders a walk goes through it will report, by their visible names, so
// that their details (one stat each) can be read ahead together with the folders' listings,
// on the read-ahead's threads, and the walk itself never waits on a stat.
#pragma once

namespace venko {

class DetailsSelector {
 public:
  virtual ~DetailsSelector() = default;
  // The visible 8.3 name of a file (NUL-terminated). Called from several threads at once:
  // it must only read what it holds.
  virtual bool Selects(const char* visibleName) const = 0;
};

}  // namespace venko
