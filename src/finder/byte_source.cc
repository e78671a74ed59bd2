/*
 * Passes reads of an open DOS file on to the DOS services.
 */
#include "finder/byte_source.h"

#include "machine/dos_files.h"

namespace venko {

std::uint32_t DosFileSource::ReadAt(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count) {
  std::uint32_t done = 0;
  // A failed read drops any partial count in done.
  if (dos_.ReadAt(handle_, offset, buffer, count, &done) != kDosOk) return 0;
  return done;
}

const std::uint8_t* DosFileSource::Held(std::uint32_t* size) { return dos_.HeldBytes(handle_, size); }

}  // namespace venko
