// The least an ordered walk must do, as a yardstick for the finder: one open and the getdents64
// calls of every folder, the names sorted, the selected files printed with one fstatat each when
// the case needs their details, sub-folders entered in name order. No 8.3 names, no screen, no
// key polls: what is left of the finder's time beyond this one's is the finder's own work.
//
//   floor_walk TREE [--ext EXT] [--stat]
//     --ext EXT  select only files whose name ends in ".EXT" (any case); default every file
//     --stat     read the details (fstatat) of every selected file, as a finder showing sizes must
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct LinuxDirent64 {
  unsigned long long d_ino;
  long long d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

struct Options {
  std::string extension;  // with its dot; empty: every file
  bool stat = false;
};

struct Totals {
  unsigned long long files = 0;
  unsigned long long bytes = 0;
};

bool Selected(const Options& options, std::string_view name) {
  if (options.extension.empty()) return true;
  return name.size() > options.extension.size() &&
         strncasecmp(name.data() + name.size() - options.extension.size(), options.extension.data(),
                     options.extension.size()) == 0;
}

void Walk(int fd, std::string& path, const Options& options, Totals& totals, std::vector<char>& buffer) {
  std::string names;
  std::vector<std::pair<std::size_t, bool>> entries;  // name offset, is a folder
  for (long n; (n = syscall(SYS_getdents64, fd, buffer.data(), buffer.size())) > 0;) {
    for (long at = 0; at < n;) {
      const auto* d = reinterpret_cast<const LinuxDirent64*>(buffer.data() + at);
      at += d->d_reclen;
      if (d->d_name[0] == '.' && (!d->d_name[1] || (d->d_name[1] == '.' && !d->d_name[2]))) continue;
      if (d->d_type != DT_REG && d->d_type != DT_DIR) continue;
      entries.emplace_back(names.size(), d->d_type == DT_DIR);
      names.append(d->d_name, std::strlen(d->d_name) + 1);
    }
  }
  const char* base = names.data();
  std::sort(entries.begin(), entries.end(),
            [base](const auto& a, const auto& b) { return std::strcmp(base + a.first, base + b.first) < 0; });
  const std::size_t length = path.size();
  for (const auto& [offset, folder] : entries) {
    std::string_view name(base + offset);
    if (folder || !Selected(options, name)) continue;
    struct stat st;
    if (options.stat && fstatat(fd, name.data(), &st, 0) == 0) totals.bytes += static_cast<unsigned long long>(st.st_size);
    ++totals.files;
    path.append(name).push_back('\n');
    std::fwrite(path.data(), 1, path.size(), stdout);
    path.resize(length);
  }
  for (const auto& [offset, folder] : entries) {
    if (!folder) continue;
    int child = openat(fd, base + offset, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) continue;
    path.append(base + offset).push_back('/');
    Walk(child, path, options, totals, buffer);
    close(child);
    path.resize(length);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const char* tree = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stat") == 0) {
      options.stat = true;
    } else if (std::strcmp(argv[i], "--ext") == 0 && i + 1 < argc) {
      options.extension = std::string(".") + argv[++i];
    } else if (!tree && argv[i][0] != '-') {
      tree = argv[i];
    } else {
      std::fprintf(stderr, "usage: floor_walk TREE [--ext EXT] [--stat]\n");
      return 2;
    }
  }
  if (!tree) {
    std::fprintf(stderr, "usage: floor_walk TREE [--ext EXT] [--stat]\n");
    return 2;
  }
  int fd = open(tree, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(tree);
    return 1;
  }
  std::string path(tree);
  if (path.back() != '/') path.push_back('/');
  std::vector<char> buffer(65536);
  Totals totals;
  Walk(fd, path, options, totals, buffer);
  std::printf("%llu files, %llu bytes\n", totals.files, totals.bytes);
  return 0;
}
