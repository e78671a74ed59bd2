#include "customizer/carried_customization.h"

#include <algorithm>

#include "common/custom_block.h"

namespace venko {

Carried CarryCustomization(std::span<const std::uint8_t> old, std::vector<std::uint8_t>& image) {
  std::optional<std::size_t> from = LocateBlock(old);
  std::optional<std::size_t> to = LocateBlock(image);
  if (!from || !to || old.size() - *from < kBlockSize || image.size() - *to < kBlockSize) return Carried::kNotCarried;
  auto source = old.begin() + static_cast<std::ptrdiff_t>(*from);
  auto target = image.begin() + static_cast<std::ptrdiff_t>(*to);
  if (std::equal(source + kCustomizedFrom, source + kCustomizedEnd, target + kCustomizedFrom)) return Carried::kSame;
  std::copy(source + kCustomizedFrom, source + kCustomizedEnd, target + kCustomizedFrom);
  return Carried::kCarried;
}

}  // namespace venko
