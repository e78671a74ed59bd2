// The drive letters of the host machine and the folders behind them, from VENKO_DRIVES
// ("A=/;B=fdd:/media/usb;D=ram:/dev/shm"), and the DA/UA byte each drive shows the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos_types.h"

namespace venko {

struct DriveMount {
  int drive;             // 0 = A ... 15 = P
  DriveKind kind;
  std::string hostRoot;  // absolute, without a trailing "/" (except "/" itself)
};

// Parses the drive map: entries separated by ';', each `L=[kind:]path` with L a letter A-P
// (either case), kind one of sasi scsi fdd ram etc (default sasi) and an absolute path.
// Empty entries are skipped. On success the drives come out in letter order; on bad input
// false and a text that names the entry and what is wrong with it.
bool ParseDriveMap(std::string_view text, std::vector<DriveMount>& drives, std::string& error);

// The map when VENKO_DRIVES is unset: drive A is the working folder.
std::vector<DriveMount> DefaultDriveMap(const std::string& workingFolder);

// The DA/UA byte of drives[index]: FDD 90h, SASI 80h, SCSI A0h plus the unit (how many
// drives of the same kind come before it), RAM E0h, ETC 00h.
std::uint8_t DeviceAddressOf(const std::vector<DriveMount>& drives, std::size_t index);

}  // namespace venko
