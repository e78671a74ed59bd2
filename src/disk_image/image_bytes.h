// The bytes of an image file, read at byte offsets and never past its end: the host file (one
// pread a call) or, for tests and fuzzing, bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace venko::image {

class ImageBytes {
 public:
  virtual ~ImageBytes() = default;
  virtual std::uint64_t Size() const = 0;
  // All n bytes at offset, or false (nothing promised of out) when any of them lies past the
  // end of the image or cannot be read.
  virtual bool Read(std::uint64_t offset, void* out, std::size_t n) const = 0;
};

class MemoryBytes final : public ImageBytes {
 public:
  explicit MemoryBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  bool Read(std::uint64_t offset, void* out, std::size_t n) const override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// A host file opened read only; its size is taken once, at the opening (an image does not
// grow under a search).
class FileBytes final : public ImageBytes {
 public:
  // The file at path; Open tells whether it could be opened and, when not, errno.
  explicit FileBytes(const char* path);
  ~FileBytes() override;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int OpenError() const { return error_; }
  bool IsRegularFile() const { return regular_; }
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint64_t offset, void* out, std::size_t n) const override;

 private:
  int fd_ = -1;
  int error_ = 0;
  bool regular_ = false;
  std::uint64_t size_ = 0;
};

// Little-endian fields of on-disk records.
inline std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace venko::image
