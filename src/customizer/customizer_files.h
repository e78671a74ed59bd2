// The files the customizer works on, all in the current folder: the finder's executable and
// the configuration files. The host machine reaches them on the real file system; the tests
// may hold them in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace venko {

enum class FinderRead {
  kOk,
  kMissing,   // no finder's file in the folder, or it cannot be opened
  kNoMemory,  // no memory for its image
};

class CustomizerFiles {
 public:
  virtual ~CustomizerFiles() = default;

  // Reads the whole finder's file ("venko.exe" in any case, else "venko") and remembers which
  // file it was and its time stamp, for the replacement.
  virtual FinderRead ReadFinder(std::vector<std::uint8_t>& image) = 0;

  // Reads a configuration file named in Shift-JIS; false when it cannot be opened as a file.
  virtual bool ReadConfig(std::string_view name, std::string& bytes) = 0;

  // Replaces the finder's file read last by the image, all or nothing: on success the file
  // holds the image, with its old permissions, owner and date, hour and minute, and its
  // seconds set to stampSeconds (0 or 2). On failure the old file is untouched.
  virtual bool ReplaceFinder(const std::vector<std::uint8_t>& image, int stampSeconds) = 0;
};

}  // namespace venko
