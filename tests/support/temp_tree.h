// A folder tree made for one test and removed after it, with files of chosen sizes and
// time stamps.
#pragma once

#include <ctime>
#include <map>
#include <string>

namespace venko::testing {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
  // Creates the file (and its folders) with size bytes; the time is UTC seconds, 0 = now.
  void File(const std::string& relative, std::size_t size = 0, std::time_t mtime = 0);
  void Folder(const std::string& relative);
  // Creates the file (and its folders) with these bytes; the time is UTC seconds, 0 = now.
  void Write(const std::string& relative, const std::string& bytes, std::time_t mtime = 0);
  // The bytes of a file below the root (empty where it cannot be read).
  std::string Read(const std::string& relative) const;
  // Every regular file below the root, by its path relative to the root, with its bytes.
  std::map<std::string, std::string> Contents() const;

 private:
  std::string root_;
};

// The bytes of the file at the path (empty where it cannot be read).
std::string FileBytes(const std::string& path);

// Seconds since 1970 of a UTC date and time.
std::time_t UtcTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace venko::testing
