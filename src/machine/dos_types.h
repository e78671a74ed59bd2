// Values that pass between the program and the DOS services of a machine.
#pragma once

#include <cstdint>

namespace venko {

// DOS error codes, as int 21h gives them in AX with the carry flag set.
enum DosError : int {
  kDosOk = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInvalidAccess = 12,
  kDosInvalidDrive = 15,
  kDosCurrentDirectory = 16,
  kDosNotSameDevice = 17,
  kDosNoMoreFiles = 18,
  kDosWriteProtected = 19,
  kDosNotReady = 21,
  kDosDiskFull = 39,
  kDosFileExists = 80,
};

// Open modes of int 21h function 3Dh (access part).
inline constexpr int kOpenRead = 0;
inline constexpr int kOpenWrite = 1;
inline constexpr int kOpenReadWrite = 2;

// Origins of a seek (function 42h).
inline constexpr int kSeekSet = 0;
inline constexpr int kSeekCurrent = 1;
inline constexpr int kSeekEnd = 2;

// Free space as function 36h gives it.
struct DiskFree {
  std::uint16_t sectorsPerCluster;
  std::uint16_t freeClusters;
  std::uint16_t bytesPerSector;
  std::uint16_t totalClusters;
};

// The date as function 2Ah gives it.
struct DosDate {
  int year;     // 1980..2107
  int month;    // 1..12
  int day;      // 1..31
  int weekday;  // 0 = Sunday
};

// Kinds of a drive and their DA/UA bases.
enum class DriveKind : std::uint8_t { kSasi, kScsi, kFdd, kRam, kEtc };

// What the disk BIOS would say of a drive's medium.
enum class DiskState : std::uint8_t { kReady, kNotReady, kWriteProtected, kUnformatted };

}  // namespace venko
