// An install of the finder over a customized one: the new finder takes the customization of
// the one it replaces, so that installing again never silently drops the user's settings,
// registered commands and registered options.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace venko {

enum class Carried {
  kCarried,     // the new finder holds the old one's customization now
  kSame,        // the old finder's block holds what the new one's does: nothing to carry
  kNotCarried,  // one of them has no block of this version: the new finder stays delivered
};

// Copies the customized part of the old finder's block into the new finder's image. Both
// must hold a block of this version (the same signature); otherwise nothing changes.
Carried CarryCustomization(std::span<const std::uint8_t> old, std::vector<std::uint8_t>& image);

}  // namespace venko
