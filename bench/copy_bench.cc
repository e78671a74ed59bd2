// The copy benchmark: the finder's data copy (CopyFileData, the checks and the put-in-place
// included) against cp on the same file system, on one large file.
//   copy_bench [--folder DIR] [--mib N] [--rounds N]
// The file is made once in DIR (default: a new folder under /var/tmp, which is on the disk
// rather than in memory on most systems) and removed at the end; each round copies it with cp
// and with the finder (after a sync, so that neither waits for the other's writing), removes
// both copies, and the medians are printed. Over an existing file the finder's time includes
// getting the new data onto the disk before the old file is replaced; cp's does not.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "finder/copy_file.h"
#include "finder/drive_table.h"
#include "finder/installed_block.h"
#include "finder/run.h"
#include "script/script_machine.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool RunCp(const std::string& from, const std::string& to) {
  pid_t child = fork();
  if (child == 0) {
    execl("/bin/cp", "cp", from.c_str(), to.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  long mib = 1024;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--folder")) folder = argv[i + 1];
    else if (!std::strcmp(argv[i], "--mib")) mib = std::atol(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
  }
  bool ownFolder = folder.empty();
  if (ownFolder) {
    char pattern[] = "/var/tmp/venko-copy-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    folder = pattern;
  }
  const std::string source = folder + "/SOURCE.BIN";
  {
    // Data that no file system can compress or share: a simple generator, written once.
    std::ofstream out(source, std::ios::binary);
    std::vector<std::uint64_t> block(1 << 17);
    std::uint64_t x = 88172645463325252ull;
    for (long m = 0; m < mib; ++m) {
      for (auto& word : block) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        word = x;
      }
      out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
    }
  }
  sync();

  venko::ScriptMachine machine({{0, venko::DriveKind::kSasi, folder}}, folder, {});
  venko::Run run(machine, venko::InstalledBlock());
  venko::BuildDriveTable(run);
  // A new destination, and one that replaces an existing file (whose successor goes to the
  // disk before it takes the name; cp overwrites in place and waits for nothing).
  for (bool replace : {false, true}) {
    std::vector<double> cpTimes, venkoTimes;
    for (int r = 0; r < rounds; ++r) {
      if (replace) {
        std::ofstream(folder + "/CP.BIN") << "old";
        std::ofstream(folder + "/VENKO.BIN") << "old";
        machine.Dos().ForgetListings();
      }
      // Each copy starts with nothing of the other's still on its way to the disk, and the
      // two take turns at going first: right after cp's copy of 1 GiB the finder's copy was
      // measured up to 2.4 times slower than when it went first (cp showed no such effect).
      auto copyWithCp = [&] {
        sync();
        auto start = std::chrono::steady_clock::now();
        if (!RunCp(source, folder + "/CP.BIN")) return false;
        cpTimes.push_back(Seconds(start));
        return true;
      };
      auto copyWithVenko = [&] {
        sync();
        auto start = std::chrono::steady_clock::now();
        if (venko::CopyFileData(run, "A:\\SOURCE.BIN", "A:\\VENKO.BIN") != venko::CopyDataResult::kDone) return false;
        venkoTimes.push_back(Seconds(start));
        return true;
      };
      bool copied = r % 2 == 0 ? copyWithCp() && copyWithVenko() : copyWithVenko() && copyWithCp();
      if (!copied) return 1;
      std::filesystem::remove(folder + "/CP.BIN");
      std::filesystem::remove(folder + "/VENKO.BIN");
      machine.Dos().ForgetListings();
    }
    std::printf("%ld MiB %s in %s, median of %d rounds: cp %.3f s, venko %.3f s (%.2fx cp)\n", mib,
                replace ? "over an existing file" : "to a new file", folder.c_str(), rounds, Median(cpTimes),
                Median(venkoTimes), Median(venkoTimes) / Median(cpTimes));
  }
  std::filesystem::remove(source);
  if (ownFolder) std::filesystem::remove(folder);
  return 0;
}
