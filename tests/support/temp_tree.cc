/*
 * The constructor claims a fresh folder, and every relative path is then resolved below it until
 * the destructor deletes the tree. Writing funnels through Write, which creates missing parent
 * folders first, and reading funnels through FileBytes. A failed mkdtemp throws, while errors
 * during removal are swallowed.
 */
#include "support/temp_tree.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace venko::testing {

TempTree::TempTree() {
  // mkdtemp replaces the six X's in place, so pattern holds the real path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "venko-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

TempTree::~TempTree() {
  std::error_code ignored;
  // Folders made unreadable by a test must be opened again to be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(
           root_, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The mode is set before the iterator advances, because advancing is what opens the folder.
    // chmod follows links, so links are skipped to leave their targets alone.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) chmod(it->path().c_str(), 0755);
  }
  chmod(root_.c_str(), 0755);
  std::filesystem::remove_all(root_, ignored);
}

void TempTree::Folder(const std::string& relative) { std::filesystem::create_directories(Path(relative)); }

void TempTree::File(const std::string& relative, std::size_t size, std::time_t mtime) {
  Write(relative, std::string(size, 'x'), mtime);
}

void TempTree::Write(const std::string& relative, const std::string& bytes, std::time_t mtime) {
  std::filesystem::path path = Path(relative);
  std::filesystem::create_directories(path.parent_path());
  {
    // The inner scope closes the stream before utimes runs; a later flush would set the time to
    // now again.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  if (mtime != 0) {
    struct timeval times[2] = {{mtime, 0}, {mtime, 0}};
    utimes(path.c_str(), times);
  }
}

std::string TempTree::Read(const std::string& relative) const { return FileBytes(Path(relative)); }

std::map<std::string, std::string> TempTree::Contents() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
    // With root "/tmp/r", substr(7) turns "/tmp/r/a/b" into "a/b".
    if (entry.is_regular_file()) files[entry.path().string().substr(root_.size() + 1)] = FileBytes(entry.path());
  }
  return files;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::time_t UtcTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  // Years count from 1900 and months from 0, so March 2024 becomes 124 and 2.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return timegm(&t);
}

}  // namespace venko::testing
