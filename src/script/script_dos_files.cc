/*
 * Lays a script's disk states and attribute bits over the host's answers; a drive or path without
 * an override gets the host's state or no extra bits.
 */
#include "script/script_dos_files.h"

namespace venko {

void ScriptDosFiles::OverrideDiskState(int drive, std::optional<DiskState> state) {
  if (drive >= 0 && drive < 16 && DriveExists(drive)) forcedStates_[drive] = state;
}

void ScriptDosFiles::OverrideAttributes(const char* dosPath, std::uint8_t extraBits) {
  std::string host = HostPath(dosPath);
  // A path that yields no host path is ignored.
  if (host.empty()) return;
  if (extraBits) {
    extraAttributes_[host] = extraBits;
  } else {
    extraAttributes_.erase(host);
  }
  // Extra attributes stay switched on while at least one entry has some.
  SetExtraAttributesOn(!extraAttributes_.empty());
}

DiskState ScriptDosFiles::SenseDisk(int drive) {
  if (drive >= 0 && drive < 16 && forcedStates_[drive]) return *forcedStates_[drive];
  return PosixDosFiles::SenseDisk(drive);
}

std::uint8_t ScriptDosFiles::ExtraAttributes(const std::string& hostPath) const {
  auto it = extraAttributes_.find(hostPath);
  return it == extraAttributes_.end() ? 0 : it->second;
}

}  // namespace venko
