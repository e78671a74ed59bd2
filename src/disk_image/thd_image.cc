// T98 .thd: no magic, a cylinder count and zeros in a 256-byte header, a fixed SASI geometry.
#include "disk_image/containers.h"

namespace venko::image {

std::optional<DiskLayout> ParseThd(const ImageBytes& bytes) {
  std::uint8_t h[256];
  if (bytes.Size() <= sizeof h || !bytes.Read(0, h, sizeof h)) return std::nullopt;
  const std::uint32_t cylinders = Le32(h);
  if (cylinders < 1 || cylinders > 65535) return std::nullopt;
  for (std::size_t i = 4; i < sizeof h; ++i) {
    if (h[i] != 0) return std::nullopt;
  }
  DiskLayout layout;
  layout.format = ImageFormat::kThd;
  layout.geometry = DiskGeometry{256, 33, 8, cylinders};
  layout.dataOffset = sizeof h;
  layout.dataLength = layout.geometry.Sectors() * 256;
  // Not a file cut short by a few sectors but one of another size altogether: no THD.
  if (bytes.Size() - sizeof h > layout.dataLength) return std::nullopt;
  return layout;
}

}  // namespace venko::image
