// Where the archive scanner and the tree-file readers take their bytes from: an open DOS file
// of the machine, or bytes in memory (tests and fuzz targets). Reads name their offset, so a
// jump over data costs nothing of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace venko {

class DosFiles;

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies up to count bytes from offset into buffer and gives how many it copied: fewer at
  // the end of the data, 0 past it (a read error counts as the end).
  virtual std::uint32_t ReadAt(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count) = 0;
  // All the data, when it is in memory already and stays there while the source lives
  // (nullptr: it is read with ReadAt).
  virtual const std::uint8_t* Held(std::uint32_t* /*size*/) { return nullptr; }
};

// An open file of the DOS services; every read is one host read at its offset.
class DosFileSource : public ByteSource {
 public:
  DosFileSource(DosFiles& dos, int handle) : dos_(dos), handle_(handle) {}
  std::uint32_t ReadAt(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count) override;
  const std::uint8_t* Held(std::uint32_t* size) override;

 private:
  DosFiles& dos_;
  int handle_;
};

// Bytes in memory. It counts the reads and the bytes asked for, so tests can see what a
// reader touched; `held`: it also offers them where they are (Held), as a file read ahead is.
class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, std::size_t size, bool held = false)
      : data_(static_cast<const std::uint8_t*>(data)), size_(size), held_(held) {}
  const std::uint8_t* Held(std::uint32_t* size) override {
    if (!held_ || size_ > UINT32_MAX) return nullptr;
    *size = static_cast<std::uint32_t>(size_);
    return data_;
  }
  std::uint32_t ReadAt(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count) override {
    ++reads_;
    if (offset >= size_) return 0;
    std::size_t n = size_ - offset < count ? size_ - offset : count;
    std::memcpy(buffer, data_ + offset, n);
    bytesRead_ += n;
    return static_cast<std::uint32_t>(n);
  }
  int Reads() const { return reads_; }
  std::size_t BytesRead() const { return bytesRead_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  bool held_;
  int reads_ = 0;
  std::size_t bytesRead_ = 0;
};

// A window over a source: single bytes and short runs by absolute offset, refilled with one
// read wherever a byte outside it is asked for. The fill size can be set for the first read
// (a small file whole) and lowered after it, so that later reads near headers take no more
// than they need; a read that goes on where the window ends fills all of it. A source whose
// data is in memory already (Held) is the window itself: nothing is read or copied.
class WindowedReader {
 public:
  static constexpr std::uint32_t kCapacity = 16384;
  static constexpr std::uint32_t kDefaultFill = 4096;
  static constexpr std::uint32_t kSmallFill = 512;

  explicit WindowedReader(ByteSource& source, std::uint32_t fillSize = kDefaultFill)
      : source_(source), fillSize_(fillSize < kCapacity ? fillSize : kCapacity) {
    std::uint32_t size = 0;
    if (const std::uint8_t* held = source.Held(&size)) {
      view_ = held;
      filled_ = size;
      end_ = size;
      held_ = true;
    }
  }

  void SetFillSize(std::uint32_t fillSize) { fillSize_ = fillSize < kCapacity ? fillSize : kCapacity; }

  // The byte at offset, or -1 past the end of the data.
  int At(std::uint64_t offset) {
    if (!Holds(offset, 1) && !Fill(offset, 1)) return -1;
    return view_[offset - start_];
  }
  // The offset of the first byte equal to value at or after offset and below limit, or -1
  // when there is none before the limit or the end of the data.
  std::int64_t Find(std::uint64_t offset, std::uint8_t value, std::uint64_t limit) {
    while (offset < limit) {
      if (!Holds(offset, 1) && !Fill(offset, 1)) return -1;
      std::uint64_t windowEnd = start_ + filled_ < limit ? start_ + filled_ : limit;
      const std::uint8_t* from = view_ + (offset - start_);
      const void* hit = std::memchr(from, value, windowEnd - offset);
      if (hit != nullptr) return static_cast<std::int64_t>(offset + (static_cast<const std::uint8_t*>(hit) - from));
      offset = windowEnd;
    }
    return -1;
  }
  // Copies count bytes (at most kSmallFill) from offset; false when the data ends before them.
  bool Copy(std::uint64_t offset, std::uint8_t* out, std::uint32_t count) {
    if (count == 0) return true;
    if (count > kSmallFill) return false;
    if (!Holds(offset, count) && !Fill(offset, count)) return false;
    std::memcpy(out, view_ + (offset - start_), count);
    return true;
  }

 private:
  bool Holds(std::uint64_t offset, std::uint32_t count) const {
    return offset >= start_ && offset - start_ + count <= filled_;
  }
  // Reads the window from offset; false when the data ends before count bytes (known from an
  // earlier short read, or found now).
  bool Fill(std::uint64_t offset, std::uint32_t count) {
    if (held_ || offset + count > end_ || offset > UINT32_MAX) return false;
    // A read that goes on where the window ends is a scan through the data: a whole window.
    bool continues = filled_ > 0 && offset == start_ + filled_;
    std::uint32_t size = continues ? kCapacity : fillSize_ > count ? fillSize_ : count;
    start_ = offset;
    view_ = window_;
    filled_ = source_.ReadAt(static_cast<std::uint32_t>(offset), window_, size);
    if (filled_ < size) end_ = offset + filled_;
    return filled_ >= count;
  }

  ByteSource& source_;
  std::uint32_t fillSize_;
  std::uint8_t window_[kCapacity];
  const std::uint8_t* view_ = window_;  // the window's bytes: window_, or the source's held data
  bool held_ = false;
  std::uint64_t start_ = 0;
  std::uint32_t filled_ = 0;
  std::uint64_t end_ = UINT64_MAX;  // known once a read came back short
};

}  // namespace venko
