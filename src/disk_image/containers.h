// The container parsers: each looks at an image's bytes and, when they are a well-formed
// image of its kind, gives where the disk's sectors lie. None trusts a field it has not
// checked against the file: offsets outside the file are absent, sizes are bounded, and a
// file shorter than its geometry is accepted (the sectors past its end cannot be read).
#pragma once

#include <optional>

#include "disk_image/disk_layout.h"
#include "disk_image/image_bytes.h"

namespace venko::image {

// Anex86 .hdi and .fdi: a 32-byte header of eight u32 (0, type, header size, data size,
// sector size, sectors per track, heads, cylinders). A floppy geometry gives kFdi.
std::optional<DiskLayout> ParseAnex86(const ImageBytes& bytes);
// T98-Next .nhd: "T98HDDIMAGE.R0" and a 512-byte header.
std::optional<DiskLayout> ParseNhd(const ImageBytes& bytes);
// T98 .thd: a 256-byte header holding the cylinder count; 8 heads x 33 sectors x 256 bytes.
std::optional<DiskLayout> ParseThd(const ImageBytes& bytes);
// D88 (.d88 .d98 .88d .98d): a track table and, per track, sector records with their IDs.
// Only the first disk of a file holding several is read.
std::optional<DiskLayout> ParseD88(const ImageBytes& bytes);
// T98-Next .nfd, revisions 0 and 1: a sector-ID table and the sectors after the header.
std::optional<DiskLayout> ParseNfd(const ImageBytes& bytes);
// A raw floppy dump (.hdm .tfd .xdf .dup .2hd ...) recognised by its size alone.
std::optional<DiskLayout> ParseRawFloppy(const ImageBytes& bytes);
// A bare FAT volume (a raw dump of a volume or of a floppy of any size): a sane boot sector
// at byte 0 gives the geometry.
std::optional<DiskLayout> ParseRawVolume(const ImageBytes& bytes);

}  // namespace venko::image
