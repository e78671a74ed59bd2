// A small tmpfs mounted for one test, in a mount namespace of the test's own process, so
// that a test can fill a file system without touching the machine's. Needs root (CI runs as
// root); elsewhere Mounted() is false and the test skips, giving WhyNot().
#pragma once

#include <cstddef>
#include <string>

namespace venko::testing {

class SmallFileSystem {
 public:
  // Mounts a tmpfs of the given size on the folder (which must exist).
  SmallFileSystem(const std::string& folder, std::size_t bytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool Mounted() const { return mounted_; }
  // What kept it from being mounted, as a skipped test says it.
  std::string WhyNot() const { return "no tmpfs can be mounted here: " + whyNot_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string whyNot_;
};

}  // namespace venko::testing
