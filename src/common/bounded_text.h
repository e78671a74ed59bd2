// A NUL-terminated byte string in a buffer of fixed capacity. Every write stops at the
// capacity (which counts the NUL), so a text that is too long is cut, never overrun.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace venko {

template <std::size_t Capacity>
class BoundedText {
  static_assert(Capacity >= 1, "room for the NUL is needed");

 public:
  static constexpr std::size_t kCapacity = Capacity;
  static constexpr std::size_t kMaxLength = Capacity - 1;

  BoundedText() { buffer_[0] = '\0'; }
  BoundedText(std::string_view text) {  // NOLINT: implicit on purpose
    buffer_[0] = '\0';
    Append(text);
  }

  const char* c_str() const { return buffer_; }
  char* data() { return buffer_; }
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  std::string_view view() const { return {buffer_, length_}; }
  char operator[](std::size_t i) const { return i < length_ && i < kMaxLength ? buffer_[i] : '\0'; }
  unsigned char Byte(std::size_t i) const { return static_cast<unsigned char>((*this)[i]); }
  char Last() const { return length_ ? buffer_[length_ - 1] : '\0'; }

  void Clear() { Truncate(0); }
  void Truncate(std::size_t n) {
    if (n < length_) {
      length_ = n;
      buffer_[n] = '\0';
    }
  }
  BoundedText& Assign(std::string_view text) {
    Clear();
    return Append(text);
  }
  BoundedText& Append(std::string_view text) {
    std::size_t n = text.size();
    if (n > kMaxLength - length_) n = kMaxLength - length_;
    if (n == 0) return *this;  // an empty view may carry no pointer at all
    std::memcpy(buffer_ + length_, text.data(), n);
    length_ += n;
    buffer_[length_] = '\0';
    return *this;
  }
  BoundedText& Append(char c) {
    if (length_ < kMaxLength) {
      buffer_[length_++] = c;
      buffer_[length_] = '\0';
    }
    return *this;
  }
  // printf-style append; the result is cut at the capacity like every other write.
  BoundedText& AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer_ + length_, Capacity - length_, format, args);
    va_end(args);
    if (n > 0) length_ += static_cast<std::size_t>(n) < Capacity - length_ ? n : Capacity - 1 - length_;
    buffer_[length_] = '\0';
    return *this;
  }
  // Sets one byte inside the text (no effect past its end).
  void Set(std::size_t i, char c) {
    if (i < length_) buffer_[i] = c;
  }
  // Re-reads the length after the buffer was filled through data() (stops at the capacity).
  void SyncLength() {
    buffer_[kMaxLength] = '\0';
    length_ = std::strlen(buffer_);
  }

 private:
  char buffer_[Capacity];
  std::size_t length_ = 0;
};

}  // namespace venko
