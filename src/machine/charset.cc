// UTF-8 <-> CP932 through glibc iconv. The two conversion descriptors are opened once for the
// process, at start (OpenConverters) or at the first use: opening one loads a gconv module,
// far too slow per name, and needs file descriptors, which a walk under a tight descriptor
// limit may have none of later. Both code sets are stateless, so one descriptor serves every
// thread (folders are listed on read-ahead threads too), one conversion at a time.
#include "machine/charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <mutex>

#include "common/sjis.h"

namespace venko {

bool IsAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

namespace {

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (Valid()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of `in` as possible and appends it to out. Returns the number of bytes
  // of `in` consumed; stops at the first sequence iconv refuses (EILSEQ or EINVAL).
  std::size_t Convert(std::string_view in, std::string& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char buffer[512];
    while (left > 0) {
      char* dst = buffer;
      std::size_t room = sizeof buffer;
      std::size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buffer, static_cast<std::size_t>(dst - buffer));
      if (r == static_cast<std::size_t>(-1) && errno != E2BIG) break;
    }
    return in.size() - left;
  }

 private:
  iconv_t cd_;
  std::mutex mutex_;
};

Converter& ToSjis() {
  static Converter converter("CP932", "UTF-8");
  return converter;
}

Converter& ToUtf8() {
  static Converter converter("UTF-8", "CP932");
  return converter;
}

// Length of the UTF-8 sequence that starts at text[i] when it is well formed, else 1, so
// that one unconvertible character becomes one stand-in.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
  if (n == 1 || i + n > text.size()) return 1;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

// Length of the Shift-JIS character at text[i]: 2 for a lead byte followed by a trail
// byte, else 1 (a lead byte before a non-trail byte stands alone and spares that byte).
std::size_t SjisCharLength(std::string_view text, std::size_t i) {
  if (i + 1 < text.size() && sjis::IsLeadByte(static_cast<unsigned char>(text[i])) &&
      sjis::IsTrailByte(static_cast<unsigned char>(text[i + 1]))) {
    return 2;
  }
  return 1;
}

}  // namespace

void OpenConverters() {
  ToSjis();
  ToUtf8();
}

bool Utf8ToSjis(std::string_view utf8, std::string& out) {
  out.clear();
  if (IsAscii(utf8)) {
    out.assign(utf8);
    return true;
  }
  Converter& converter = ToSjis();
  if (!converter.Valid()) {
    // No CP932 module: keep the ASCII, mark the rest.
    for (std::size_t i = 0; i < utf8.size(); i += Utf8SequenceLength(utf8, i)) {
      unsigned char c = static_cast<unsigned char>(utf8[i]);
      out.push_back(c < 0x80 ? static_cast<char>(c) : '_');
    }
    return false;
  }
  bool clean = true;
  std::size_t i = 0;
  while (i < utf8.size()) {
    i += converter.Convert(utf8.substr(i), out);
    if (i < utf8.size()) {
      clean = false;
      out.push_back('_');
      i += Utf8SequenceLength(utf8, i);
    }
  }
  return clean;
}

bool SjisToUtf8(std::string_view sjis, std::string& out) {
  out.clear();
  if (IsAscii(sjis)) {
    out.assign(sjis);
    return true;
  }
  Converter& converter = ToUtf8();
  bool clean = true;
  std::size_t i = 0;
  while (i < sjis.size()) {
    // The next stretch that iconv may see: up to a code of the PC-98 rows 85h/86h, which
    // iconv rejects; handing it the lead byte alone would make it read the trail byte and
    // the following byte as a new character.
    std::size_t end = i;
    while (end < sjis.size()) {
      unsigned char c = static_cast<unsigned char>(sjis[end]);
      std::size_t length = SjisCharLength(sjis, end);
      if ((c == 0x85 || c == 0x86) && length == 2) break;
      end += length;
    }
    std::size_t done = converter.Valid() ? converter.Convert(sjis.substr(i, end - i), out) : 0;
    i += done;
    if (i < end || end < sjis.size()) {
      // A character iconv refused, or a row 85h/86h pair: one '?' for the whole character.
      clean = false;
      out.push_back('?');
      i += SjisCharLength(sjis, i);
    }
  }
  return clean;
}

}  // namespace venko
