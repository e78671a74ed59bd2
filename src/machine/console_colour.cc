#include "machine/console_colour.h"

#include "machine/text_screen.h"

namespace venko {

std::uint8_t AttributeByteOf(std::uint16_t colourValue) {
  // Colour bits: 1 blue, 2 green, 4 red; in the attribute byte blue is bit 5, red bit 6
  // and green bit 7.
  const unsigned colour = colourValue & 0x07;
  unsigned byte = kAttrByteVisible;
  if (colour & 1) byte |= 0x20;
  if (colour & 4) byte |= 0x40;
  if (colour & 2) byte |= 0x80;
  if (colourValue & kColourBlink) byte |= kAttrByteBlink;
  if (colourValue & kColourReverse) byte |= kAttrByteReverse;
  if (colourValue & kColourUnderline) byte |= kAttrByteUnderline;
  if (colourValue & kColourVerticalLine) byte |= kAttrByteVerticalLine;
  return static_cast<std::uint8_t>(byte);
}

}  // namespace venko
