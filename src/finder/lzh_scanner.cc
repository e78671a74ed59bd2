#include "finder/lzh_scanner.h"

#include <algorithm>
#include <string_view>

#include "common/sjis.h"
#include "finder/path_text.h"

namespace venko {

namespace {

// Header offsets of the fields read in one go after the method bytes: offsets 5 to 21.
constexpr std::uint64_t kFixedStart = 5;
constexpr std::uint32_t kFixedLength = 17;
constexpr int kPackedSize = 7 - kFixedStart;
constexpr int kAttribute = 19 - kFixedStart;
constexpr int kLevel = 20 - kFixedStart;
constexpr int kNameLength = 21 - kFixedStart;
constexpr std::uint32_t kLevel0NameLimit = 127;

std::uint32_t Little32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint32_t Little16(const std::uint8_t* p) { return p[0] | p[1] << 8; }

// A name as a C string sees it: up to its first NUL.
std::string_view UpToNul(const std::uint8_t* bytes, std::uint32_t length) {
  std::string_view text(reinterpret_cast<const char*>(bytes), length);
  return text.substr(0, text.find('\0'));
}

// Where the directories of a level-0 path end: just after its last "\" character, the trail
// bytes of double-byte characters not counted (0 when there is none).
std::size_t AfterLastSeparator(std::string_view path) {
  std::size_t last = LastBackslash(path);
  return last == std::string_view::npos ? 0 : last + 1;
}

// The first read: a small file whole and one byte more, so that the read comes back short and
// tells where the file ends without a read of its own; else enough for the first-header limit.
std::uint32_t FirstFill(std::uint64_t size) {
  static_assert(WindowedReader::kDefaultFill >= kFirstHeaderLimit);
  if (size > WindowedReader::kDefaultFill && size < WindowedReader::kCapacity) return static_cast<std::uint32_t>(size) + 1;
  return WindowedReader::kDefaultFill;
}

class Scan {
 public:
  Scan(ByteSource& source, LzhScanVisitor& visitor, std::uint64_t size)
      : reader_(source, FirstFill(size)), visitor_(visitor) {}

  // Headers are looked for up to the end of the data, never up to a count of the bytes the
  // headers say they take: such a count runs ahead of the position and would hide the last
  // members of an archive of many small ones.
  void Run() {
    while (FindHeader()) {
      visitor_.AtHeader();
      if (firstHeader_) {
        // The first read took in the first-header limit; from here on the reads are near
        // headers and small.
        reader_.SetFillSize(WindowedReader::kSmallFill);
        firstHeader_ = false;
      }
      // A header cut off by the end of the file gives nothing, and nothing after it is whole.
      if (!ReadHeader()) break;
    }
    visitor_.AtHeader();
  }

 private:
  // Looks for "-lh" or "-lz" from the current position; after it the position is just past
  // those three bytes. False at the end of the data, or past the first-header limit.
  bool FindHeader() {
    const std::uint64_t limit = firstHeader_ ? kFirstHeaderLimit : UINT64_MAX;
    while (true) {
      std::int64_t dash = reader_.Find(position_, '-', limit);
      if (dash < 0) return false;
      position_ = static_cast<std::uint64_t>(dash) + 1;
      if (reader_.At(position_) != 'l') continue;
      int kind = reader_.At(position_ + 1);
      if (kind == 'h' || kind == 'z') {
        dash_ = position_ - 1;
        position_ += 2;
        return true;
      }
    }
  }

  // Reads the header whose method bytes were just found and moves past its packed data.
  // False when the header is cut off by the end of the file.
  bool ReadHeader() {
    std::uint8_t fixed[kFixedLength];
    if (!Take(fixed, kFixedLength)) return false;
    std::uint32_t packed = Little32(fixed + kPackedSize);
    std::uint8_t attribute = fixed[kAttribute];
    std::uint8_t level = fixed[kLevel];
    LzhMember member;
    member.methodOffset = static_cast<std::uint32_t>(dash_);
    member.level = level;
    std::int64_t skip;
    bool named = true;
    if (attribute == 0x20 && level == 1) {
      std::uint8_t name[kMemberNameLength];
      std::uint32_t length = std::min<std::uint32_t>(fixed[kNameLength], kMemberNameLength);
      std::uint8_t tail[6];  // file CRC, OS identifier, size and type of the first extended header
      if (!Take(name, length) || !Take(tail, 6)) return false;
      member.name.Assign(UpToNul(name, length));
      member.inDirectory = Little16(tail + 3) != 0 && tail[5] == 2;
      skip = static_cast<std::int64_t>(packed) - 3;
    } else if (attribute == 0x20 && level == 2) {
      std::uint8_t tail[5];  // second CRC byte, OS identifier, size and type of the first extended header
      if (!Take(tail, 5)) return false;
      named = tail[4] == 1;
      if (named) {
        std::uint8_t name[kMemberNameLength];
        std::int64_t length = std::clamp<std::int64_t>(static_cast<std::int64_t>(Little16(tail + 2)) - 3, 0, kMemberNameLength);
        std::uint8_t next[3];  // size and type of the second extended header
        if (!Take(name, static_cast<std::uint32_t>(length)) || !Take(next, 3)) return false;
        member.name.Assign(UpToNul(name, static_cast<std::uint32_t>(length)));
        member.inDirectory = next[2] == 2;
      }
      skip = static_cast<std::int64_t>(packed) - 3;
    } else if (level == 0) {
      std::uint8_t stored[kLevel0NameLimit];
      std::uint32_t length = std::min<std::uint32_t>(fixed[kNameLength], kLevel0NameLimit);
      if (!Take(stored, length)) return false;
      std::string_view path = UpToNul(stored, length);
      std::size_t after = AfterLastSeparator(path);
      member.name.Assign(path.substr(after, kMemberNameLength));
      member.inDirectory = after != 0;
      skip = static_cast<std::int64_t>(packed) - 1;
    } else {
      // No header this scanner knows ("-lh" inside other data): go on with the byte after "-l".
      position_ = dash_ + 2;
      return true;
    }
    if (named) visitor_.Member(member);
    // The packed size is read unsigned, so the scan always moves on past the header just read
    // and can never come back to it.
    position_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(position_) + skip);
    return true;
  }

  bool Take(std::uint8_t* out, std::uint32_t count) {
    if (!reader_.Copy(position_, out, count)) return false;
    position_ += count;
    return true;
  }

  WindowedReader reader_;
  LzhScanVisitor& visitor_;
  std::uint64_t position_ = 0;
  std::uint64_t dash_ = 0;
  bool firstHeader_ = true;
};

}  // namespace

void ScanLzhArchive(ByteSource& source, LzhScanVisitor& visitor, std::uint64_t size) {
  Scan(source, visitor, size).Run();
}

}  // namespace venko
