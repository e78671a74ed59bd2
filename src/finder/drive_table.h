// The sixteen DOS drives A to P with their device addresses and kinds, the selection of a run
// and the floppy-repeat state, and the two checks that guard a search.
#pragma once

#include <array>
#include <cstdint>

namespace venko {

class Run;

inline constexpr std::uint8_t kKindSasi = 0x80;
inline constexpr std::uint8_t kKindScsi = 0xA0;
inline constexpr std::uint8_t kKindFdd = 0x90;
inline constexpr std::uint8_t kKindRam = 0xE0;
inline constexpr std::uint8_t kKindEtc = 0x00;
inline constexpr std::uint8_t kNoDrive = 0xFF;

inline constexpr std::uint8_t kRepeatNew = 0xFF;
inline constexpr std::uint8_t kRepeatSearched = 0xEE;
inline constexpr std::uint8_t kRepeatEmptied = 0x60;

inline constexpr std::uint8_t kSelected = 0x01;
inline constexpr std::uint8_t kNotSelected = 0xFF;

inline constexpr std::uint8_t kSenseNotReady = 0x60;
inline constexpr std::uint8_t kSenseWriteProtected = 0x10;

struct DriveEntry {
  std::uint8_t driveNumber = 0;
  std::uint8_t deviceAddress = kNoDrive;
  std::uint8_t repeatState = kRepeatNew;
  std::uint8_t selected = kNotSelected;
  std::uint8_t kind = kNoDrive;

  bool Exists() const { return deviceAddress != kNoDrive; }
};

using DriveTable = std::array<DriveEntry, 16>;

// The kind of a drive from the high four bits of its DA/UA byte.
std::uint8_t KindOfDeviceAddress(std::uint8_t deviceAddress);

void BuildDriveTable(Run& run);
// The sense status of a drive, high four bits: kSenseNotReady when no disk is in.
std::uint8_t DriveReady(Run& run, int drive);
// Forgets what is known of every drive's folders: a disk may have been changed.
void ResetDisks(Run& run);
// 0 when the drive may be searched, -1 when its disk is unformatted (after the message).
int CheckFormatted(Run& run, int drive);

}  // namespace venko
