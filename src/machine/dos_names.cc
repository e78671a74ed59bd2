#include "machine/dos_names.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "common/sjis.h"
#include "machine/charset.h"

namespace venko::dosnames {
namespace {

inline unsigned char Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Length of the character at s[i]: 2 for a lead byte with a trail byte after it, else 1.
inline std::size_t CharLength(std::string_view s, std::size_t i) {
  return i + 1 < s.size() && sjis::IsLeadByte(Byte(s, i)) && sjis::IsTrailByte(Byte(s, i + 1)) ? 2 : 1;
}

// A single-byte character that may not stand in an 8.3 name (the dot is handled apart).
inline bool IsIllegalByte(unsigned char c) {
  return c < 0x21 || std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr;
}

// Cuts text to at most `limit` bytes without splitting a double-byte character.
std::string_view CutCharacters(std::string_view text, std::size_t limit) {
  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t n = CharLength(text, end);
    if (end + n > limit) break;
    end += n;
  }
  return text.substr(0, end);
}

// The parts an alias is made of: the basis before the last dot and the extension after it,
// cleaned and upper-cased.
struct AliasParts {
  std::string basis;
  std::string extension;
};

AliasParts SplitForAlias(std::string_view sjis) {
  std::string cleaned;
  cleaned.reserve(sjis.size());
  for (std::size_t i = 0; i < sjis.size();) {
    std::size_t n = CharLength(sjis, i);
    unsigned char c = Byte(sjis, i);
    if (n == 2) {
      cleaned.append(sjis.substr(i, 2));
    } else if (c == ' ' || (c == '.' && cleaned.empty())) {
      // blanks and leading dots are dropped
    } else if (c == '.') {
      cleaned.push_back('.');
    } else if (IsIllegalByte(c) || sjis::IsLeadByte(c)) {
      cleaned.push_back('_');
    } else {
      cleaned.push_back(static_cast<char>(c));
    }
    i += n;
  }
  UpperName(cleaned);
  AliasParts parts;
  std::size_t dot = cleaned.rfind('.');  // a dot is never a trail byte
  if (dot == std::string::npos) {
    parts.basis = cleaned;
  } else {
    parts.basis = cleaned.substr(0, dot);
    parts.extension = std::string(CutCharacters(std::string_view(cleaned).substr(dot + 1), 3));
  }
  for (char& c : parts.basis) {
    if (c == '.') c = '_';
  }
  if (parts.basis.empty()) parts.basis = "_";
  return parts;
}

// BASIS~N.EXT with as much of the basis as fits in 8 bytes together with ~N; false when
// N is too large to leave room for one byte of basis.
bool MakeAlias(const AliasParts& parts, unsigned n, ShortName& out) {
  char suffix[12];
  int suffixLength = std::snprintf(suffix, sizeof suffix, "~%u", n);
  if (suffixLength < 2 || suffixLength > 7) return false;
  std::string_view basis = CutCharacters(parts.basis, 8 - static_cast<std::size_t>(suffixLength));
  if (basis.empty()) return false;
  std::string alias(basis);
  alias.append(suffix, static_cast<std::size_t>(suffixLength));
  if (!parts.extension.empty()) {
    alias.push_back('.');
    alias.append(parts.extension);
  }
  out.fill('\0');
  std::memcpy(out.data(), alias.data(), alias.size());
  return true;
}

// The host name in Shift-JIS; false when some character has no CP932 code.
bool ToSjis(std::string_view host, std::string& out) { return Utf8ToSjis(host, out); }

bool IsWildcard(unsigned char c) { return c == '*' || c == '?'; }

}  // namespace

bool IsLegalShortName(std::string_view s) {
  if (s.empty() || s[0] == '.') return false;
  std::size_t base = 0, extension = 0;
  bool dot = false;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = CharLength(s, i);
    unsigned char c = Byte(s, i);
    if (n == 1) {
      if (c == '.') {
        if (dot) return false;
        dot = true;
        i += 1;
        continue;
      }
      if (IsIllegalByte(c) || sjis::IsLeadByte(c)) return false;
    }
    (dot ? extension : base) += n;
    i += n;
  }
  return base >= 1 && base <= 8 && (!dot || (extension >= 1 && extension <= 3));
}

void UpperName(std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = CharLength(s, i);
    if (n == 1) s[i] = sjis::UpperAscii(s[i]);
    i += n;
  }
}

void AssignShortNames(const std::vector<std::string_view>& hostNames, std::vector<ShortName>& names) {
  const std::size_t count = hostNames.size();
  std::unordered_set<std::string_view> taken;
  taken.reserve(count * 2);
  for (const ShortName& name : names) {
    if (name[0]) taken.insert(View(name));
  }
  // First every legal name that is still free, in bytewise order of the host names (the
  // first of two case twins keeps the plain name); then the aliases, so an alias never takes
  // the plain name of a later entry.
  std::vector<bool> needsAlias(count, false);
  std::string sjisName;
  for (std::size_t i = 0; i < count; ++i) {
    if (names[i][0]) continue;
    if (!ToSjis(hostNames[i], sjisName) || !IsLegalShortName(sjisName)) {
      needsAlias[i] = true;
      continue;
    }
    UpperName(sjisName);
    ShortName plain{};
    std::memcpy(plain.data(), sjisName.data(), sjisName.size());
    if (taken.count(View(plain))) {
      needsAlias[i] = true;
      continue;
    }
    names[i] = plain;
    taken.insert(View(names[i]));
  }
  // The next number worth trying per basis and extension: the taken set only grows during
  // this pass, so a number once found taken stays taken (no quadratic search in folders of
  // many similar names). Bases that agree in their first 6 bytes give the same aliases.
  std::unordered_map<std::string, unsigned> nextNumber;
  for (std::size_t i = 0; i < count; ++i) {
    if (!needsAlias[i]) continue;
    ToSjis(hostNames[i], sjisName);
    AliasParts parts = SplitForAlias(sjisName);
    std::string key(CutCharacters(parts.basis, 6));
    key.push_back('.');
    key += parts.extension;
    unsigned& n = nextNumber.try_emplace(std::move(key), 1).first->second;
    ShortName alias{};
    while (MakeAlias(parts, n, alias) && taken.count(View(alias))) ++n;
    if (!alias[0] || taken.count(View(alias))) {
      // Numbers ran out for this basis: fall back to the shortest basis.
      AliasParts fallback{"_", parts.extension};
      unsigned m = 1;
      while (MakeAlias(fallback, m, alias) && taken.count(View(alias))) ++m;
    }
    names[i] = alias;
    taken.insert(View(names[i]));
    ++n;
  }
}

bool NormalizeComponent(std::string_view s, std::string& out, bool upperCase) {
  out.clear();
  std::string base, extension;
  bool dot = false;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = CharLength(s, i);
    unsigned char c = Byte(s, i);
    if (n == 1) {
      if (c == '.') {
        if (dot) return false;
        dot = true;
        i += 1;
        continue;
      }
      if (IsIllegalByte(c) || sjis::IsLeadByte(c)) return false;
    }
    (dot ? extension : base).append(s.substr(i, n));
    i += n;
  }
  base = std::string(CutCharacters(base, 8));
  extension = std::string(CutCharacters(extension, 3));
  if (base.empty()) return false;
  out = base;
  if (!extension.empty()) {
    out.push_back('.');
    out += extension;
  }
  if (upperCase) UpperName(out);
  return true;
}

FcbPattern MakePattern(std::string_view s) {
  FcbPattern pattern;
  pattern.fill(' ');
  std::string upper(s);
  UpperName(upper);
  std::string_view text = upper;
  // The name field runs to the first dot, the extension field to the end.
  std::size_t field = 0, limit = 8, at = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = CharLength(text, i);
    char c = text[i];
    if (n == 1 && c == '.' && field == 0) {
      field = 8;
      limit = 11;
      at = 8;
      i += 1;
      continue;
    }
    if (n == 1 && c == '*') {
      while (at < limit) pattern[at++] = '?';
    } else if (at + n <= limit) {
      for (std::size_t k = 0; k < n; ++k) pattern[at++] = text[i + k];
    } else {
      at = limit;
    }
    i += n;
  }
  return pattern;
}

bool MatchesEverything(const FcbPattern& pattern) {
  for (char c : pattern) {
    if (c != '?') return false;
  }
  return true;
}

bool Matches(const FcbPattern& pattern, std::string_view name) {
  FcbPattern entry;
  entry.fill(' ');
  if (name == "." || name == "..") {
    std::memcpy(entry.data(), name.data(), name.size());
  } else {
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::memcpy(entry.data(), base.data(), base.size() < 8 ? base.size() : 8);
    if (dot != std::string_view::npos) {
      std::string_view extension = name.substr(dot + 1);
      std::memcpy(entry.data() + 8, extension.data(), extension.size() < 3 ? extension.size() : 3);
    }
  }
  for (std::size_t i = 0; i < entry.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != entry[i]) return false;
  }
  return true;
}

bool HasWildcards(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) {
    if (IsWildcard(Byte(s, i))) return true;
  }
  return false;
}

}  // namespace venko::dosnames
