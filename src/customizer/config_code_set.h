// The code set of a configuration file. The parser reads Shift-JIS; a file written by a
// Linux editor is UTF-8. A file that is well-formed UTF-8 and holds at least one byte of 80h
// or more is taken as UTF-8 and converted to Shift-JIS (CP932) before it is parsed; any
// other file (ASCII alone, or bytes that are no UTF-8, as Shift-JIS text almost always is)
// is Shift-JIS already and stays byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace venko {

// True when the bytes are well-formed UTF-8 (no overlong form, no surrogate, nothing above
// U+10FFFF).
bool IsUtf8(std::string_view bytes);

struct ShiftJisConversion {
  bool ok = true;
  int line = 0;  // on failure, the line (counted from 1 at each LF) that holds the character
};

// Gives the file's bytes in Shift-JIS in place. A UTF-8 file loses its byte-order mark.
// Fails at the first line holding a character that CP932 has no code for; the bytes are
// then left as they were.
ShiftJisConversion ConfigInShiftJis(std::string& bytes);

}  // namespace venko
