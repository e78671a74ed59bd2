// The copy benchmark: the finder's data copy (CopyFileData, the checks and the put-in-place
// included) against cp on the same file system, on one large file.
//   copy_bench [--folder DIR] [--mib N] [--rounds N]
// The file is made once in DIR (default: a new folder under /var/tmp, which is on the disk
// rather than in memory on most systems) and removed at the end. Each round copies it with cp
// and with the finder, the two taking turns at going first; every round is printed, then the
// medians. Over an existing file the finder's time includes getting the new data onto the disk
// before the old file is replaced; cp's does not.
//
// Every timed copy starts from the same state, prepared outside the timing for both alike:
// - the copy before it is removed first, so that each copy writes into the memory the one
//   before it gave back. Memory the system has not used for a while costs more to write the
//   first time (measured on a virtual machine: the fifth fresh GiB took 2 to 4 times as long
//   as the first four), and with both copies of a round kept, the second copy was the one to
//   pay for it: up to 2.4 times slower, in processor time and not in waiting. It still
//   happens now and then, to either copier alike (its processor time shows it); the turns
//   and the medians are there for that;
// - sync, then a wait until the dirty and in-writeback pages of the whole system are few: a
//   copy of 1 GiB leaves 1 GiB dirty, whose writing whoever came next would pay for.
// Beside each wall time the copier's own processor time is shown (cp's from wait4): a wall time
// well above it means the copy waited (for the disk, for the processor), not that it worked more.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "finder/copy_file.h"
#include "finder/drive_table.h"
#include "finder/installed_block.h"
#include "finder/run.h"
#include "script/script_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

// Dirty plus in-writeback pages of the whole system at most this many KiB count as settled.
constexpr long kSettledKib = 8 * 1024;
constexpr double kSettleLimitSeconds = 10;

struct Timing {
  double wall = 0;
  double cpu = 0;            // user + system time of the copier
  long pendingKibAtStart = 0;  // dirty + writeback of the system when the clock started
};

struct Side {
  std::vector<Timing> all, first, second;
  void Add(const Timing& t, bool wentFirst) {
    all.push_back(t);
    (wentFirst ? first : second).push_back(t);
  }
};

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double CpuSeconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Median(const std::vector<Timing>& timings, double Timing::*field) {
  if (timings.empty()) return 0;
  std::vector<double> values;
  for (const Timing& t : timings) values.push_back(t.*field);
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Dirty + Writeback of /proc/meminfo, in KiB; -1 when it cannot be read.
long PendingKib() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  long value = 0, total = 0;
  int found = 0;
  std::string unit;
  while (in >> key >> value) {
    if (key == "Dirty:" || key == "Writeback:") {
      total += value;
      ++found;
    }
    std::getline(in, unit);
  }
  return found == 2 ? total : -1;
}

// Lets the system's writing settle before a timed copy (not timed itself).
long Settle() {
  sync();
  const auto start = Clock::now();
  long pending = PendingKib();
  while (pending > kSettledKib && Seconds(start) < kSettleLimitSeconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sync();
    pending = PendingKib();
  }
  return pending;
}

bool RunCp(const std::string& from, const std::string& to, rusage* usage) {
  pid_t child = fork();
  if (child == 0) {
    execl("/bin/cp", "cp", from.c_str(), to.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  return child > 0 && wait4(child, &status, 0, usage) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The type of the file system that holds `folder`, from the longest matching mount point.
std::string FileSystemOf(const std::string& folder) {
  std::error_code error;
  const std::string path = std::filesystem::canonical(folder, error).string();
  std::ifstream mounts("/proc/self/mounts");
  std::string line, best = "unknown";
  std::size_t bestLength = 0;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, point, type;
    if (!(fields >> device >> point >> type)) continue;
    const bool inside = path == point || point == "/" ||
                        (path.compare(0, point.size(), point) == 0 && path.size() > point.size() && path[point.size()] == '/');
    if (inside && point.size() >= bestLength) {
      best = type + " (" + device + " on " + point + ")";
      bestLength = point.size();
    }
  }
  return best;
}

int AllowedCores() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
}

std::string LoadAverage() {
  double load[3] = {0, 0, 0};
  char text[64];
  if (getloadavg(load, 3) != 3) return "unknown";
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

void PrintSummary(const char* what, long mib, int rounds, const Side& cp, const Side& venko) {
  const double cpTime = Median(cp.all, &Timing::wall);
  const double venkoTime = Median(venko.all, &Timing::wall);
  std::printf("%ld MiB %s, median of %d rounds: cp %.3f s, venko %.3f s (%.2fx cp)\n", mib, what, rounds, cpTime,
              venkoTime, venkoTime / cpTime);
  std::printf("  processor time: cp %.3f s, venko %.3f s\n", Median(cp.all, &Timing::cpu),
              Median(venko.all, &Timing::cpu));
  std::printf("  going first: cp %.3f s, venko %.3f s; going second: cp %.3f s, venko %.3f s\n",
              Median(cp.first, &Timing::wall), Median(venko.first, &Timing::wall), Median(cp.second, &Timing::wall),
              Median(venko.second, &Timing::wall));
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  long mib = 1024;
  int rounds = 8;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--folder")) folder = argv[i + 1];
    else if (!std::strcmp(argv[i], "--mib")) mib = std::atol(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
  }
  if (mib <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: copy_bench [--folder DIR] [--mib N] [--rounds N]\n");
    return 2;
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
  std::printf("copy_bench: %ld MiB in %s, file system %s; %d of %ld cores allowed; load %s\n", mib,
              folder.c_str(), FileSystemOf(folder).c_str(), AllowedCores(), sysconf(_SC_NPROCESSORS_ONLN),
              LoadAverage().c_str());
  std::printf("  before each copy: sync, then a wait until dirty + writeback <= %ld MiB (at most %.0f s, not timed)\n",
              kSettledKib / 1024, kSettleLimitSeconds);

  venko::ScriptMachine machine({{0, venko::DriveKind::kSasi, folder}}, folder, {});
  venko::Run run(machine, venko::InstalledBlock());
  venko::BuildDriveTable(run);
  // A new destination, and one that replaces an existing file (whose successor goes to the
  // disk before it takes the name; cp overwrites in place and waits for nothing).
  for (bool replace : {false, true}) {
    const char* what = replace ? "over an existing file" : "to a new file";
    std::printf("%s:\n", what);
    Side cp, venko;
    auto removeCopies = [&] {
      std::filesystem::remove(folder + "/CP.BIN");
      std::filesystem::remove(folder + "/VENKO.BIN");
      machine.Ahead().ForgetListings();
    };
    // No copy left from before, and for a replacement the old file in place.
    auto prepare = [&](const char* name) {
      removeCopies();
      if (replace) std::ofstream(folder + "/" + name) << "old";
    };
    for (int r = 0; r < rounds; ++r) {
      const bool cpFirst = r % 2 == 0;
      Timing cpTiming, venkoTiming;
      auto copyWithCp = [&] {
        prepare("CP.BIN");
        cpTiming.pendingKibAtStart = Settle();
        rusage usage{};
        const auto start = Clock::now();
        if (!RunCp(source, folder + "/CP.BIN", &usage)) return false;
        cpTiming.wall = Seconds(start);
        cpTiming.cpu = CpuSeconds(usage);
        return true;
      };
      auto copyWithVenko = [&] {
        prepare("VENKO.BIN");
        venkoTiming.pendingKibAtStart = Settle();
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = Clock::now();
        if (venko::CopyFileData(run, "A:\\SOURCE.BIN", "A:\\VENKO.BIN") != venko::CopyDataResult::kDone) return false;
        venkoTiming.wall = Seconds(start);
        getrusage(RUSAGE_SELF, &after);
        venkoTiming.cpu = CpuSeconds(after) - CpuSeconds(before);
        return true;
      };
      const bool copied = cpFirst ? copyWithCp() && copyWithVenko() : copyWithVenko() && copyWithCp();
      if (!copied) {
        std::fprintf(stderr, "copy_bench: a copy failed in round %d\n", r + 1);
        return 1;
      }
      cp.Add(cpTiming, cpFirst);
      venko.Add(venkoTiming, !cpFirst);
      std::printf("  round %d (%s first): cp %.3f s (processor %.3f), venko %.3f s (processor %.3f), %.2fx;"
                  " dirty + writeback at the starts %ld / %ld KiB\n",
                  r + 1, cpFirst ? "cp" : "venko", cpTiming.wall, cpTiming.cpu, venkoTiming.wall, venkoTiming.cpu,
                  venkoTiming.wall / cpTiming.wall, cpTiming.pendingKibAtStart, venkoTiming.pendingKibAtStart);
    }
    removeCopies();
    PrintSummary(what, mib, rounds, cp, venko);
  }
  std::printf("load at the end %s\n", LoadAverage().c_str());
  std::filesystem::remove(source);
  if (ownFolder) std::filesystem::remove(folder);
  return 0;
}
