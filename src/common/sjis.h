// Shift-JIS byte helpers. Upper-casing changes the bytes a..z only and never touches the
// trail byte of a double-byte character.
#pragma once

#include <cstddef>
#include <string_view>

namespace venko::sjis {

// True for the first byte of a double-byte character (81h-9Fh, E0h-FCh).
inline bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// True for a byte that may follow a lead byte (40h-7Eh, 80h-FCh).
inline bool IsTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// True when the text's first byte is printable ASCII (20h-7Fh): the test an environment
// value must pass to be taken.
inline bool BeginsWithPrintableAscii(std::string_view text) {
  return !text.empty() && static_cast<unsigned char>(text[0]) >= 0x20 && static_cast<unsigned char>(text[0]) <= 0x7F;
}

// True when text begins with key, a..z of text taken as A..Z (key is upper case).
bool StartsWithIgnoringCase(std::string_view text, std::string_view upperKey);

// Upper-cases a..z byte by byte, the way the system does everywhere it upper-cases
// (patterns, paths of options): every byte is looked at, lead and trail bytes included.
void UpperBytes(char* text);

// Upper-cases a..z of a name character by character, stepping over double-byte characters
// so that a trail byte in 61h-7Ah is kept (the DOS view of host names needs this).
void UpperName(char* text, std::size_t length);

// Length in bytes of the character that starts at text[i] (1 or 2; 1 at a lone lead byte
// at the end).
std::size_t CharLength(std::string_view text, std::size_t i);

}  // namespace venko::sjis
