// The customizer's files on the Linux file system. The finder's file is replaced by writing
// the new image to a file of its own in the same folder and renaming that over the old one:
// a running finder keeps executing its old image, and a failure or a crash at any moment
// leaves either the old file or the new one, never a mix.
#pragma once

#include <sys/stat.h>

#include <string>

#include "customizer/customizer_files.h"

namespace venko {

class HostCustomizerFiles : public CustomizerFiles {
 public:
  // folder: where the finder and the configuration files are looked for; names reach the
  // host in the locale's code set (Shift-JIS kept when it is the locale's).
  HostCustomizerFiles(std::string folder, bool shiftJisLocale);

  FinderRead ReadFinder(std::vector<std::uint8_t>& image) override;
  bool ReadConfig(std::string_view name, std::string& bytes) override;
  bool ReplaceFinder(const std::vector<std::uint8_t>& image, int stampSeconds) override;

 private:
  std::string HostName(std::string_view programName) const;

  std::string folder_;
  bool shiftJisLocale_;
  std::string finderPath_;  // the file read, links resolved, so the replacement lands there
  struct stat finderStat_ {};
};

}  // namespace venko
