// The 8.3 names under which a DOS program sees host names, and DOS wildcard matching.
// All names here are Shift-JIS; every byte test walks them character by character, so a
// trail byte (5Ch, 7Ch, 61h-7Ah ...) is never taken for a separator, an illegal character
// or a lower-case letter.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace venko::dosnames {

// A visible name, NUL-terminated ("README.TXT", "LONGFI~1.TXT"); at most 12 bytes.
using ShortName = std::array<char, 13>;

inline std::string_view View(const ShortName& name) { return std::string_view(name.data()); }

// True when the Shift-JIS name is a legal 8.3 name as it stands: base 1-8 bytes, at most one
// dot and then an extension of 1-3 bytes, no byte below 21h, none of "*+,/:;<=>?[\]| and no
// leading dot. Case is not looked at.
bool IsLegalShortName(std::string_view sjis);

// Upper-cases a..z of a Shift-JIS name, never a trail byte.
void UpperName(std::string& sjis);

// The entries of one folder as their visible names are given: the host names (UTF-8) sorted
// bytewise, each with the slot of its visible name.
class ShortNameSlots {
 public:
  virtual ~ShortNameSlots() = default;
  virtual std::size_t Count() const = 0;
  virtual std::string_view Host(std::size_t i) const = 0;
  virtual ShortName& Name(std::size_t i) = 0;
};

// Gives every host name of one folder its visible name. A slot that is not empty on entry
// holds the name the entry had before (a folder read again) and is kept; the others are
// filled: the plain upper-cased name when the host name is a legal 8.3 name in CP932 and no
// earlier name took it, else an alias BASIS~N.EXT with the lowest free N.
void AssignShortNames(ShortNameSlots& slots);
// The same over host names sorted bytewise and one slot per host name in `names`.
void AssignShortNames(const std::vector<std::string_view>& hostNames, std::vector<ShortName>& names);

// A file name as the program gives it (one path component): cut to 8.3 the way DOS parses
// it ("longfilename.text" -> "LONGFILE.TEX") and upper-cased unless asked not to. False when
// it is empty, holds a wildcard or an illegal character, or has more than one dot.
bool NormalizeComponent(std::string_view sjis, std::string& out, bool upperCase = true);

// A find pattern (the last component of a find-first path) in the 11-byte form of a DOS
// directory entry: name and extension padded with blanks to 8 + 3, '*' filling the rest of
// its field with '?'. Upper-cased.
using FcbPattern = std::array<char, 11>;
FcbPattern MakePattern(std::string_view sjis);
// True when the pattern is "???????????" (it matches every name).
bool MatchesEverything(const FcbPattern& pattern);
// The FCB match: '?' stands for any byte or the padding; "." and ".." match as themselves.
bool Matches(const FcbPattern& pattern, std::string_view visibleName);

bool HasWildcards(std::string_view sjis);

}  // namespace venko::dosnames
