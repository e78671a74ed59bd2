// The console colour value of the programs (colour 0-15 in bits 0-3, bit 8 blink, bit 9
// reverse, bit 10 underline, bit 11 vertical line) and the PC-98 text attribute byte it
// becomes on the screen.
#pragma once

#include <cstdint>

namespace venko {

inline constexpr std::uint16_t kColourBlink = 0x100;
inline constexpr std::uint16_t kColourReverse = 0x200;
inline constexpr std::uint16_t kColourUnderline = 0x400;
inline constexpr std::uint16_t kColourVerticalLine = 0x800;

// The attribute byte for a console colour value. The PC-98 text screen has eight colours
// only, so 8-15 give the same bytes as 0-7; the visible bit is always set.
std::uint8_t AttributeByteOf(std::uint16_t colourValue);

}  // namespace venko
