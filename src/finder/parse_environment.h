// What the command line parse asks of the machine: the current drive and directories,
// whether a path exists, the environment and today's date.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace venko {

class ParseEnvironment {
 public:
  virtual ~ParseEnvironment() = default;
  virtual int CurrentDrive() = 0;  // 0 = A
  // The current directory of a drive, without drive and leading "\" ("" at the root).
  virtual std::string CurrentDirectory(int drive) = 0;
  // True when the DOS path names an existing file or directory.
  virtual bool PathExists(const char* dosPath) = 0;
  virtual const char* GetEnv(std::string_view name) = 0;  // Shift-JIS, nullptr when unset
  virtual std::uint16_t Today() = 0;                      // packed DOS date
};

}  // namespace venko
