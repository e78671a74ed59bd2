// Shift-JIS byte helpers. Upper-casing reads the text character by character: a single-byte
// a..z becomes A..Z, and a double-byte character is never changed, neither of its bytes (the
// second byte of about one in seven lies in 61h-7Ah: フ is 83h 74h, サ 83h 54h).
#pragma once

#include <cstddef>
#include <string>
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

// Upper-cases the single-byte a..z of a text in place, stepping over double-byte characters
// (a lead byte at the very end stays as it is): the one upper-casing of the system, for
// patterns, paths, option names, selectors and names alike.
void UpperName(char* text, std::size_t length);
// The same for a NUL-terminated text.
void UpperText(char* text);
// An upper-cased copy.
std::string Upper(std::string_view text);

// True when the texts are equal once both are upper-cased.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// Length in bytes of the character that starts at text[i] (1 or 2; 1 at a lone lead byte
// at the end).
std::size_t CharLength(std::string_view text, std::size_t i);

}  // namespace venko::sjis
