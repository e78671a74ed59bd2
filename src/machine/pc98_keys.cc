/*
 * Maps characters and input bytes to PC-98 key codes by searching fixed layout tables. KeysOfByte
 * settles the bytes that have keys of their own, then control bytes, and hands the rest to
 * Pc98StrokeFor, which tries letters by index before scanning the layout. A code of -1 passes
 * through unchanged when nothing matches.
 */
#include "machine/pc98_keys.h"

namespace venko {

namespace {

// The character keys of the PC-98 keyboard (JIS layout) with what they type alone and with
// SHIFT (0: nothing).
struct LayoutKey {
  int code;
  char plain;
  char shifted;
};

constexpr LayoutKey kLayout[] = {
    {0x01, '1', '!'},  {0x02, '2', '"'}, {0x03, '3', '#'},  {0x04, '4', '$'},  {0x05, '5', '%'},
    {0x06, '6', '&'},  {0x07, '7', '\''}, {0x08, '8', '('}, {0x09, '9', ')'},  {0x0A, '0', 0},
    {0x0B, '-', '='},  {0x0C, '^', '~'}, {0x0D, '\\', '|'}, {0x1A, '@', '`'},  {0x1B, '[', '{'},
    {0x26, ';', '+'},  {0x27, ':', '*'}, {0x28, ']', '}'},  {0x30, ',', '<'},  {0x31, '.', '>'},
    {0x32, '/', '?'},  {0x33, 0, '_'},   {0x34, ' ', 0},
};

// The letter keys, A to Z.
constexpr std::uint8_t kLetterCodes[26] = {
    kKeyA, kKeyB, kKeyC, kKeyD, kKeyE, kKeyF, kKeyG, kKeyH, kKeyI, kKeyJ, kKeyK, kKeyL, kKeyM,
    kKeyN, kKeyO, kKeyP, kKeyQ, kKeyR, kKeyS, kKeyT, kKeyU, kKeyV, kKeyW, kKeyX, kKeyY, kKeyZ,
};

}  // namespace

bool IsPc98Key(int code) {
  return (code >= 0x00 && code <= 0x56) || (code >= 0x60 && code <= 0x6B) || (code >= 0x70 && code <= 0x74);
}

Pc98Stroke Pc98StrokeFor(char32_t character) {
  if (character >= 'a' && character <= 'z') return {kLetterCodes[character - 'a'], false};
  if (character >= 'A' && character <= 'Z') return {kLetterCodes[character - 'A'], true};
  // Zero must stop here, or it would match the table's empty entries; the upper bound keeps the
  // narrowing cast below from turning 0x131 into '1'.
  if (character == 0 || character > 0x7E) return {};
  for (const LayoutKey& key : kLayout) {
    if (key.plain == static_cast<char>(character)) return {key.code, false};
    if (key.shifted == static_cast<char>(character)) return {key.code, true};
  }
  return {};
}

ByteKeys KeysOfByte(unsigned char byte) {
  // These come before the control range, which would otherwise read 08h as CTRL+H.
  switch (byte) {
    case 0x08: return {kKeyBackspace, false, false};
    case 0x09: return {kKeyTab, false, false};
    case 0x0D: return {kKeyReturn, false, false};
    case 0x1B: return {kKeyEsc, false, false};
    default: break;
  }
  // Byte 03h becomes 'c', so it gives the C key with CTRL.
  if (byte >= 0x01 && byte <= 0x1A) return {Pc98StrokeFor(static_cast<char32_t>('a' + byte - 1)).code, false, true};
  // NUL, 1Ch to 1Fh and bytes above 7Eh end up here with code -1.
  const Pc98Stroke stroke = Pc98StrokeFor(byte);
  return {stroke.code, stroke.shift, false};
}

}  // namespace venko
