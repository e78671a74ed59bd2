// Where a renderer's bytes go: a file descriptor on the host, a string in tests.
#pragma once

#include <cstddef>
#include <string_view>

namespace venko {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Writes all of the bytes. Returns false once the destination is gone (a closed pipe);
  // later writes are dropped quietly.
  virtual bool Write(std::string_view bytes) = 0;
  // True while what is written is thrown away (the run is being stopped while the terminal
  // still had output to take): the destination holds what came before.
  virtual bool Dropping() const { return false; }
  // How many bytes a piece of output should hold at most, for a destination that takes them
  // slowly; 0: no preference.
  virtual std::size_t PieceBytes() const { return 0; }
};

// A sink over a file descriptor: short writes are continued, EINTR retried, and any other
// error closes the sink for good. A closed pipe (EPIPE) is the reader's choice to stop; any
// other error is a failure the user is told about, kept in Error().
class FdSink final : public OutputSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool Write(std::string_view bytes) override;
  bool Closed() const { return closed_; }
  int Fd() const { return fd_; }
  // The errno of the write that failed, 0 when none did or the pipe was closed.
  int Error() const { return error_; }
  // The destination is known to be unusable from the start (a closed descriptor).
  void Fail(int error) {
    closed_ = true;
    error_ = error;
  }

 private:
  int fd_;
  bool closed_ = false;
  int error_ = 0;
};

// Makes a write to a closed pipe fail with EPIPE instead of ending the process, so that
// `venko ... | head` ends its output quietly. Call once at start.
void IgnoreBrokenPipe();

}  // namespace venko
