// The DOS view of the script machine: the host's files, with what a test script adds on top:
// disk states set by the script and attribute bits (system, hidden) that a host file cannot
// carry. The host machine uses PosixDosFiles itself, which knows nothing of either.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "dos_view/posix_dos_files.h"

namespace venko {

class ScriptDosFiles final : public PosixDosFiles {
 public:
  using PosixDosFiles::PosixDosFiles;

  // A drive's disk state as the script sets it (nullopt: the host's).
  void OverrideDiskState(int drive, std::optional<DiskState> state);
  // Attribute bits an entry shows on top of what the host gives, in listings and
  // GetAttributes; 0 removes them.
  void OverrideAttributes(const char* dosPath, std::uint8_t extraBits);

  DiskState SenseDisk(int drive) override;

 protected:
  std::uint8_t ExtraAttributes(const std::string& hostPath) const override;

 private:
  std::array<std::optional<DiskState>, 16> forcedStates_;
  std::map<std::string, std::uint8_t> extraAttributes_;  // by host path
};

}  // namespace venko
