// The customizer's files on the Linux file system. The finder's file is replaced by writing
// the new image to a file of its own in the same folder and renaming that over the old one:
// a running finder keeps executing its old image, a finder started at any moment starts the
// old image or the new one, and a failure or a crash at any moment leaves either the old
// file or the new one, never a mix.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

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

  // One line for every file that could not be read or written: the file as the user names
  // it and the reason («venko: Permission denied»), in the locale's code set.
  const std::vector<std::string>& Failures() const { return failures_; }

 private:
  std::string HostName(std::string_view programName) const;
  std::string ShownName(const std::string& name) const;
  void Fail(const std::string& file, const char* reason);

  std::string folder_;
  bool shiftJisLocale_;
  std::string finderPath_;  // the file read, links resolved, so the replacement lands there
  std::string finderShown_;  // the file written, as the messages name it
  struct stat finderStat_ {};
  std::vector<std::string> failures_;
};

}  // namespace venko
