// carry_customization OLD NEW: run by `cmake --install` after it has installed the finder NEW
// over the finder that OLD is a copy of; gives NEW the customization OLD held. NEW keeps its
// permissions, owner and time stamps, so that the next install sees it as up to date.
// Exit status 0 when NEW is as it should be (carried, or nothing to carry), 1 otherwise.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "customizer/carried_customization.h"
#include "host/write_beside.h"

namespace {

// Gives 0 or the errno of the failure.
int ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes, struct stat& st) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? 0 : EINVAL;
  std::uint8_t buffer[1 << 16];
  while (error == 0) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  close(fd);
  return error;
}

int Fail(const std::string& path, int error) {
  std::fprintf(stderr, "carry_customization: %s: %s\n", path.c_str(), std::strerror(error));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: carry_customization OLD NEW\n");
    return 2;
  }
  const std::string oldPath = argv[1];
  const std::string newPath = argv[2];
  std::vector<std::uint8_t> old;
  std::vector<std::uint8_t> image;
  struct stat oldStat {};
  struct stat newStat {};
  if (int error = ReadFile(oldPath, old, oldStat)) return Fail(oldPath, error);
  if (int error = ReadFile(newPath, image, newStat)) return Fail(newPath, error);
  switch (venko::CarryCustomization(old, image)) {
    case venko::Carried::kSame:
      return 0;
    case venko::Carried::kNotCarried:
      std::printf("-- The finder replaced held no customization of this version: %s is as delivered\n", newPath.c_str());
      return 1;
    case venko::Carried::kCarried:
      break;
  }
  std::size_t slash = newPath.rfind('/');
  std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : newPath.substr(0, slash);
  std::string name = slash == std::string::npos ? newPath : newPath.substr(slash + 1);
  int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return Fail(folderPath, errno);
  venko::NewFileLook look;
  look.owner = newStat.st_uid;
  look.group = newStat.st_gid;
  look.mode = newStat.st_mode & 07777;
  look.accessed = newStat.st_atim;
  look.modified = newStat.st_mtim;
  int error = venko::WriteBeside(folder, name.c_str(), image, look);
  close(folder);
  if (error != 0) return Fail(newPath, error);
  std::printf("-- Kept the customization of the finder replaced: %s\n", newPath.c_str());
  return 0;
}
