// Where a renderer's bytes go: a file descriptor on the host, a string in tests.
#pragma once

#include <string_view>

namespace venko {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Writes all of the bytes. Returns false once the destination is gone (a closed pipe);
  // later writes are dropped quietly.
  virtual bool Write(std::string_view bytes) = 0;
};

// A sink over a file descriptor: short writes are continued, EINTR retried, and any other
// error (EPIPE above all) closes the sink for good.
class FdSink final : public OutputSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool Write(std::string_view bytes) override;
  bool Closed() const { return closed_; }

 private:
  int fd_;
  bool closed_ = false;
};

// Makes a write to a closed pipe fail with EPIPE instead of ending the process, so that
// `venko ... | head` ends its output quietly. Call once at start.
void IgnoreBrokenPipe();

}  // namespace venko
