// The path helpers of the copy, also used by the pack action and the run driver: every test
// for a backslash walks the Shift-JIS characters, so a trail byte 5Ch is never a separator.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/bounded_text.h"
#include "finder/action_results.h"
#include "finder/path_text.h"

namespace venko {

class Run;

// kRefused (text unchanged) when the path holds more than one colon; otherwise every run of
// backslashes becomes one, in place, and kDone.
PathResult NormalizePath(char* path);
template <std::size_t N>
PathResult NormalizePath(BoundedText<N>& path) {
  PathResult result = NormalizePath(path.data());
  path.SyncLength();
  return result;
}

// Cuts the path at its n-th backslash (the backslash becomes the end of the text): kDone,
// or kNotFound when it has fewer than n.
template <std::size_t N>
PathResult CutAtSeparator(BoundedText<N>& path, int n) {
  std::size_t at = SeparatorOffset(path.view(), n);
  if (at == std::string_view::npos) return PathResult::kNotFound;
  path.Truncate(at);
  return PathResult::kDone;
}

// Creates every missing directory of the path and leaves it with a closing backslash:
// kDone, or kRefused (path unchanged) when a part of it exists as a file. A drive-relative
// path (X:NAME) is made from the drive's current directory. Failures of the creation itself
// are not reported: the copy or pack that follows fails instead.
PathResult MakeDirectories(Run& run, char* path, std::size_t capacity);
template <std::size_t N>
PathResult MakeDirectories(Run& run, BoundedText<N>& path) {
  PathResult result = MakeDirectories(run, path.data(), N);
  path.SyncLength();
  return result;
}

}  // namespace venko
