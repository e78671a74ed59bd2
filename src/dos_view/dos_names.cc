#include "dos_view/dos_names.h"

#include <cstdio>
#include <cstring>

#include "common/sjis.h"
#include "machine/charset.h"

namespace venko::dosnames {
namespace {

inline unsigned char Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Length of the character at s[i]: 2 for a lead byte with a trail byte after it, else 1.
inline std::size_t CharLength(std::string_view s, std::size_t i) {
  return i + 1 < s.size() && sjis::IsLeadByte(Byte(s, i)) && sjis::IsTrailByte(Byte(s, i + 1)) ? 2 : 1;
}

// Single-byte characters that may not stand in an 8.3 name (the dot is handled apart).
struct IllegalBytes {
  bool table[256] = {};
  constexpr IllegalBytes() {
    for (int c = 0; c < 0x21; ++c) table[c] = true;
    for (const char* p = "\"*+,/:;<=>?[\\]|"; *p; ++p) table[static_cast<unsigned char>(*p)] = true;
  }
};
constexpr IllegalBytes kIllegal;

inline bool IsIllegalByte(unsigned char c) { return kIllegal.table[c]; }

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

// A short text (at most 15 bytes) packed into 16 bytes, as the key of NameSet.
struct Key {
  std::uint64_t a = 0, b = 0;
  bool operator==(const Key&) const = default;
  bool Empty() const { return a == 0 && b == 0; }
};

Key MakeKey(std::string_view text) {
  char bytes[16] = {};
  std::memcpy(bytes, text.data(), text.size() < 15 ? text.size() : 15);
  Key k;
  std::memcpy(&k.a, bytes, 8);
  std::memcpy(&k.b, bytes + 8, 8);
  return k;
}

// Where a key's search starts in a table of `size` places: the hash's high bits scaled to the
// table, which need not be a power of two.
std::size_t HomePlace(const Key& key, std::size_t size) {
  const std::uint64_t h = (key.a * 0x9E3779B97F4A7C15ull) ^ (key.b * 0xC2B2AE3D27D4EB4Full);
  return static_cast<std::size_t>((static_cast<unsigned __int128>(h ^ (h >> 29)) * size) >> 64);
}

// The table places kept by a thread from one folder to the next.
constexpr std::size_t kKeptPlaces = 4096;

// Short texts with a number beside each, open addressing in one flat table of at least two
// places per text, grown as texts come: a folder of thousands of entries costs no allocation
// per entry, and a folder of a million aliases that share a few bases costs a few places. The
// table never grows beyond two places per text that may come: where most texts differ (a
// folder of generated names) the last step goes there at once, so that neither the table nor
// the moment of its growth (old and new table side by side) takes much more than that.
class NumberTable {
 public:
  // Room for up to `most` texts.
  void Reset(std::size_t most) {
    limit_ = most * 2 + 16;
    const std::size_t first = kFirstPlaces < limit_ ? kFirstPlaces : limit_;
    keys_.assign(first, Key{});
    values_.assign(first, 0);
    used_ = 0;
  }
  // Each thread keeps its table from folder to folder, but not the room a folder of many
  // thousand names needed: that goes back once their names are given.
  void ReleaseLarge() {
    if (keys_.capacity() <= kKeptPlaces) return;
    std::vector<Key>().swap(keys_);
    std::vector<unsigned>().swap(values_);
  }
  // The number stored with the key, inserting it with `initial` when it is new.
  unsigned& At(const Key& key, unsigned initial) {
    std::size_t i = Find(key);
    if (keys_[i].Empty()) {
      if (2 * (used_ + 1) > keys_.size()) {
        Grow();
        i = Find(key);
      }
      keys_[i] = key;
      values_[i] = initial;
      ++used_;
    }
    return values_[i];
  }

 private:
  static constexpr std::size_t kFirstPlaces = 64;
  std::size_t Find(const Key& key) const {
    std::size_t i = HomePlace(key, keys_.size());
    while (!keys_[i].Empty() && !(keys_[i] == key)) {
      if (++i == keys_.size()) i = 0;
    }
    return i;
  }
  void Grow() {
    // Beyond a quarter of the limit the next step is the limit: old and new table then take
    // at most 1.25 times the limit together.
    std::size_t places = keys_.size() * 2;
    if (places > limit_ / 4) places = limit_;
    std::vector<Key> keys(places);
    std::vector<unsigned> values(keys.size());
    keys.swap(keys_);
    values.swap(values_);
    for (std::size_t at = 0; at < keys.size(); ++at) {
      if (keys[at].Empty()) continue;
      const std::size_t i = Find(keys[at]);
      keys_[i] = keys[at];
      values_[i] = values[at];
    }
  }
  std::vector<Key> keys_;
  std::vector<unsigned> values_;
  std::size_t used_ = 0;
  std::size_t limit_ = 0;
};

// The visible names given so far in one folder, kept as the indices of the slots that hold
// them (open addressing, about two table places of four bytes per name): a folder of a million
// entries costs 8 MB where a table of the names themselves would take 32.
class TakenNames {
 public:
  void Reset(ShortNameSlots& slots) {
    slots_ = &slots;
    table_.assign(slots.Count() * 2 + 16, kFree);
  }
  // As NumberTable::ReleaseLarge.
  void ReleaseLarge() {
    if (table_.capacity() > kKeptPlaces) std::vector<std::uint32_t>().swap(table_);
  }
  // Records the name slot `index` already holds (a name kept from before).
  void Record(std::size_t index) {
    const ShortName name = slots_->Name(index);
    std::uint32_t& place = table_[Find(name)];
    if (place == kFree) place = static_cast<std::uint32_t>(index);
  }
  // Gives slot `index` the name and records it, unless another slot holds it already: then
  // false, and the slot is left as it was.
  bool Take(std::size_t index, const ShortName& name) {
    std::uint32_t& place = table_[Find(name)];
    if (place != kFree) return false;
    slots_->Name(index) = name;
    place = static_cast<std::uint32_t>(index);
    return true;
  }

 private:
  static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
  std::size_t Find(const ShortName& name) const {
    const std::size_t length = std::strlen(name.data());
    std::size_t i = HomePlace(MakeKey(std::string_view(name.data(), length)), table_.size());
    // The same bytes up to and with the NUL: the same name, and no length to measure.
    while (table_[i] != kFree && std::memcmp(slots_->Name(table_[i]).data(), name.data(), length + 1) != 0) {
      if (++i == table_.size()) i = 0;
    }
    return i;
  }
  ShortNameSlots* slots_ = nullptr;
  std::vector<std::uint32_t> table_;
};

// The parts an alias is made of: the start of the basis (what comes before the last dot)
// and the extension (up to 3 bytes after it), blanks and leading dots removed, other illegal
// bytes and the inner dots of the basis as '_', upper-cased.
struct AliasParts {
  char basis[9] = {};
  std::size_t basisLength = 0;
  char extension[4] = {};
  std::size_t extensionLength = 0;
};

// Appends the cleaned characters of `src` to out[0..limit), stopping at the first that does
// not fit. `leading` tells that nothing came before (so dots are still leading dots).
std::size_t Clean(std::string_view src, bool leading, char* out, std::size_t limit) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < src.size();) {
    std::size_t n = CharLength(src, i);
    unsigned char c = Byte(src, i);
    i += n;
    if (n == 1 && (c == ' ' || (c == '.' && leading && length == 0))) continue;
    if (length + n > limit) break;
    if (n == 2) {
      out[length++] = static_cast<char>(c);
      out[length++] = src[i - 1];
    } else if (c == '.' || IsIllegalByte(c) || sjis::IsLeadByte(c)) {
      out[length++] = '_';
    } else {
      out[length++] = sjis::UpperAscii(static_cast<char>(c));
    }
  }
  return length;
}

AliasParts SplitForAlias(std::string_view sjis) {
  AliasParts parts;
  std::size_t dot = sjis.rfind('.');  // a dot is never a trail byte
  // A dot among the leading dots and blanks starts no extension.
  bool onlyLeading = dot != std::string_view::npos &&
                     sjis.find_first_not_of(". ") >= dot;
  std::string_view basis = dot == std::string_view::npos || onlyLeading ? sjis : sjis.substr(0, dot);
  parts.basisLength = Clean(basis, true, parts.basis, 8);
  if (dot != std::string_view::npos && !onlyLeading) {
    parts.extensionLength = Clean(sjis.substr(dot + 1), false, parts.extension, 3);
  }
  if (parts.basisLength == 0) parts.basis[parts.basisLength++] = '_';
  return parts;
}

// BASIS~N.EXT with as much of the basis as fits in 8 bytes together with ~N; false when
// N is too large to leave room for one byte of basis.
bool MakeAlias(const AliasParts& parts, unsigned n, ShortName& out) {
  // "~N" by hand: this runs for every alias of every listing.
  char digits[10];
  int count = 0;
  for (unsigned v = n; count == 0 || v > 0; v /= 10) digits[count++] = static_cast<char>('0' + v % 10);
  char suffix[12];
  int suffixLength = count + 1;
  if (suffixLength > 7) return false;
  suffix[0] = '~';
  for (int i = 0; i < count; ++i) suffix[1 + i] = digits[count - 1 - i];
  std::string_view basis =
      CutCharacters(std::string_view(parts.basis, parts.basisLength), 8 - static_cast<std::size_t>(suffixLength));
  if (basis.empty()) return false;
  out.fill('\0');
  std::size_t at = 0;
  std::memcpy(out.data(), basis.data(), basis.size());
  at += basis.size();
  std::memcpy(out.data() + at, suffix, static_cast<std::size_t>(suffixLength));
  at += static_cast<std::size_t>(suffixLength);
  if (parts.extensionLength) {
    out[at++] = '.';
    std::memcpy(out.data() + at, parts.extension, parts.extensionLength);
  }
  return true;
}

bool IsWildcard(unsigned char c) { return c == '*' || c == '?'; }

// Most host names are plain ASCII: for them the 8.3 test and the upper-casing take one pass
// and no conversion. kNotAscii: the name needs the general path. An ASCII byte stays the same
// byte in Shift-JIS, so a name already illegal in its ASCII part (an illegal byte, a second or
// leading dot, a basis or extension too long) stays illegal whatever follows: the pass stops
// there, which for the long names of a system folder is after a few bytes.
enum class Plain { kLegal, kIllegal, kNotAscii };
Plain PlainAsciiName(std::string_view s, ShortName& out) {
  if (s.empty() || s[0] == '.') return Plain::kIllegal;
  std::size_t base = 0, extension = 0;
  bool dot = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = Byte(s, i);
    if (c >= 0x80) return Plain::kNotAscii;
    if (c == '.') {
      if (dot) return Plain::kIllegal;
      dot = true;
      out[i] = '.';
      continue;
    }
    if (IsIllegalByte(c)) return Plain::kIllegal;
    if (dot ? ++extension > 3 : ++base > 8) return Plain::kIllegal;
    out[i] = sjis::UpperAscii(static_cast<char>(c));
  }
  if (base == 0 || (dot && extension == 0)) return Plain::kIllegal;
  out[s.size()] = '\0';
  return Plain::kLegal;
}

}  // namespace

void UpperName(std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = CharLength(s, i);
    if (n == 1) s[i] = sjis::UpperAscii(s[i]);
    i += n;
  }
}

namespace {

// Gives the slots marked in needsAlias (`aliases` of them) the first free alias of their names.
void GiveAliases(ShortNameSlots& slots, const std::vector<bool>& needsAlias, std::size_t aliases, TakenNames& taken) {
  static thread_local std::string sjisName;
  const std::size_t count = slots.Count();
  // The next number worth trying per basis and extension: the taken set only grows during
  // this pass, so a number once found taken stays taken (no quadratic search in folders of
  // many similar names). Bases that agree in their first 6 bytes give the same aliases.
  static thread_local NumberTable nextNumber;
  nextNumber.Reset(aliases);
  for (std::size_t i = 0; i < count; ++i) {
    if (!needsAlias[i]) continue;
    Utf8ToSjis(slots.Host(i), sjisName);
    AliasParts parts = SplitForAlias(sjisName);
    char numberKey[12];
    std::string_view six = CutCharacters(std::string_view(parts.basis, parts.basisLength), 6);
    std::memcpy(numberKey, six.data(), six.size());
    numberKey[six.size()] = '.';
    std::memcpy(numberKey + six.size() + 1, parts.extension, parts.extensionLength);
    unsigned& n = nextNumber.At(MakeKey(std::string_view(numberKey, six.size() + 1 + parts.extensionLength)), 1);
    // Gives the slot the first free alias from `number` on; false when the numbers run out.
    auto takeFree = [i, &taken](const AliasParts& from, unsigned& number) {
      ShortName alias{};
      for (; MakeAlias(from, number, alias); ++number) {
        if (taken.Take(i, alias)) return true;
      }
      return false;
    };
    if (!takeFree(parts, n)) {
      // Numbers ran out for this basis: fall back to the shortest basis.
      AliasParts fallback = parts;
      fallback.basis[0] = '_';
      fallback.basisLength = 1;
      unsigned m = 1;
      takeFree(fallback, m);
    }
    ++n;
  }
  nextNumber.ReleaseLarge();
}

}  // namespace

// How many entries ahead the host names are fetched.
constexpr std::size_t kNamesAhead = 16;

void AssignShortNames(ShortNameSlots& slots) {
  const std::size_t count = slots.Count();
  static thread_local TakenNames taken;
  taken.Reset(slots);
  for (std::size_t i = 0; i < count; ++i) {
    if (slots.Name(i)[0]) taken.Record(i);
  }
  // First every legal name that is still free, in bytewise order of the host names (the
  // first of two case twins keeps the plain name); then the aliases, so an alias never takes
  // the plain name of a later entry.
  static thread_local std::vector<bool> needsAlias;
  needsAlias.assign(count, false);
  std::size_t aliases = 0;
  static thread_local std::string sjisName;
  for (std::size_t i = 0; i < count; ++i) {
    // The host names lie in the order the folder gave them, not in this one: the name a few
    // entries on is asked for ahead, so a huge folder does not wait for each from memory.
    if (i + kNamesAhead < count) __builtin_prefetch(slots.Host(i + kNamesAhead).data());
    if (slots.Name(i)[0]) continue;
    const std::string_view host = slots.Host(i);
    ShortName plain{};
    Plain kind = PlainAsciiName(host, plain);
    if (kind == Plain::kLegal) {
      if (taken.Take(i, plain)) continue;
    } else if (kind != Plain::kIllegal && Utf8ToSjis(host, sjisName) && IsLegalShortName(sjisName)) {
      UpperName(sjisName);
      ShortName converted{};
      std::memcpy(converted.data(), sjisName.data(), sjisName.size());
      if (taken.Take(i, converted)) continue;
    }
    needsAlias[i] = true;
    ++aliases;
  }
  if (aliases > 0) GiveAliases(slots, needsAlias, aliases, taken);
  taken.ReleaseLarge();
}

namespace {

// Host names and visible names in two vectors of the same order.
class VectorSlots final : public ShortNameSlots {
 public:
  VectorSlots(const std::vector<std::string_view>& hosts, std::vector<ShortName>& names) : hosts_(hosts), names_(names) {}
  std::size_t Count() const override { return hosts_.size(); }
  std::string_view Host(std::size_t i) const override { return hosts_[i]; }
  ShortName& Name(std::size_t i) override { return names_[i]; }

 private:
  const std::vector<std::string_view>& hosts_;
  std::vector<ShortName>& names_;
};

}  // namespace

void AssignShortNames(const std::vector<std::string_view>& hostNames, std::vector<ShortName>& names) {
  VectorSlots slots(hostNames, names);
  AssignShortNames(slots);
}

bool NormalizeComponent(std::string_view s, std::string& out, bool upperCase) {
  out.clear();
  // Base and extension are cut at the first character that does not fit (8 and 3 bytes);
  // what follows is still checked.
  std::size_t base = 0, extension = 0;
  bool dot = false, full = false;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = CharLength(s, i);
    unsigned char c = Byte(s, i);
    if (n == 1) {
      if (c == '.') {
        if (dot) return false;
        dot = true;
        full = false;
        i += 1;
        continue;
      }
      if (IsIllegalByte(c) || sjis::IsLeadByte(c)) return false;
    }
    std::size_t& length = dot ? extension : base;
    if (!full && length + n <= (dot ? 3u : 8u)) {
      if (dot && extension == 0) out.push_back('.');
      out.append(s.data() + i, n);
      length += n;
    } else {
      full = true;
    }
    i += n;
  }
  if (base == 0) return false;
  if (upperCase) UpperName(out);
  return true;
}

bool IsLegalShortName(std::string_view s) {
  // Legal as it stands: the DOS parse keeps every character, case aside.
  std::string parsed;
  return NormalizeComponent(s, parsed, false) && parsed == s;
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
