/*
 * Serves byte ranges of an image from memory or from a host file, refusing a range that does not
 * lie wholly within the known size before anything is copied.
 */
#include "disk_image/image_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace venko::image {

bool MemoryBytes::Read(std::uint64_t offset, void* out, std::size_t n) const {
  // The offset is tested first so that the subtraction cannot wrap: with 100 bytes, offset 90 and
  // n 20 compare 20 > 10 and fail.
  if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
  if (n) std::memcpy(out, bytes_.data() + offset, n);
  return true;
}

FileBytes::FileBytes(const char* path) {
  fd_ = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  struct stat st {};
  if (fstat(fd_, &st) != 0) {
    error_ = errno;
    close(fd_);
    fd_ = -1;
    return;
  }
  regular_ = S_ISREG(st.st_mode);
  size_ = regular_ ? static_cast<std::uint64_t>(st.st_size) : 0;
}

FileBytes::~FileBytes() {
  if (fd_ >= 0) close(fd_);
}

bool FileBytes::Read(std::uint64_t offset, void* out, std::size_t n) const {
  if (fd_ < 0 || offset > size_ || n > size_ - offset) return false;
  auto* at = static_cast<char*>(out);
  while (n > 0) {
    ssize_t got = pread(fd_, at, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // Zero here means the file became shorter after its size was taken, so the range cannot be
    // completed.
    if (got <= 0) return false;
    at += got;
    offset += static_cast<std::uint64_t>(got);
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace venko::image
