/*
 * Finds which of the sixteen DOS drives exist by selecting each in turn, sorts them by device
 * address, and senses their disks. CheckFormatted reads the kinds that BuildDriveTable stores, so
 * the table must be built first.
 */
#include "finder/drive_table.h"

#include "finder/messages.h"
#include "finder/run.h"

namespace venko {

std::uint8_t KindOfDeviceAddress(std::uint8_t deviceAddress) {
  // The low four bits are ignored: 91h becomes 90h, a floppy.
  switch (deviceAddress & 0xF0) {
    case 0x10: case 0x30: case 0x50: case 0x70: case 0x90: case 0xB0: case 0xF0:
      return kKindFdd;
    case 0x20: case 0xA0: case 0xC0:
      return kKindScsi;
    case 0x80:
      return kKindSasi;
    case 0xE0:
      return kKindRam;
    default:
      return kKindEtc;
  }
}

void BuildDriveTable(Run& run) {
  DosFiles& dos = run.Dos();
  int startDrive = dos.CurrentDrive();
  for (int n = 0; n < 16; ++n) {
    DriveEntry& entry = run.drives[n];
    // A drive that fails the probe keeps the default kNoDrive address, so Exists() is false for
    // it.
    entry = DriveEntry{};
    entry.driveNumber = static_cast<std::uint8_t>(n);
    // A drive exists when DOS accepts it as the current drive.
    dos.SelectDrive(n);
    if (dos.CurrentDrive() != n) continue;
    entry.deviceAddress = dos.DeviceAddress(n);
    entry.kind = KindOfDeviceAddress(entry.deviceAddress);
  }
  // Undoes the drive changes of the probe.
  dos.SelectDrive(startDrive);
}

std::uint8_t DriveReady(Run& run, int drive) {
  switch (run.Dos().SenseDisk(drive)) {
    case DiskState::kNotReady:
      return kSenseNotReady;
    case DiskState::kWriteProtected:
      return kSenseWriteProtected;
    case DiskState::kReady:
    // An unformatted disk counts as ready here; CheckFormatted tells it apart.
    case DiskState::kUnformatted:
      return 0x00;
  }
  return 0x00;
}

void ResetDisks(Run& run) { run.Ahead().ForgetListings(); }

int CheckFormatted(Run& run, int drive) {
  if (run.drives[drive].kind != kKindFdd) return 0;
  // Listings are dropped for a floppy even when kNoFormatCheck skips the sensing.
  ResetDisks(run);
  if (run.settings.HasRun(kNoFormatCheck)) return 0;
  if (run.Dos().SenseDisk(drive) != DiskState::kUnformatted) {
    ResetDisks(run);
    return 0;
  }
  if (run.settings.Has(kCountOnly)) run.console.ClearLine();
  run.console.SetColour(kRed);
  run.console.Write(text::kUnformatted);
  run.console.SetColour(kWhite);
  return -1;
}

}  // namespace venko
