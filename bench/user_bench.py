#!/usr/bin/env python3
"""The finder measured as a user meets it, against GNU find, bfs, fd and the floor, in one table.

Trees: the walk benchmark's tree (make_tree.py, one match in ten files), a generated tree shaped
like a system folder (make_tree.py --shape system: big flat folders, long names, deep chains)
and /usr when it is there. Per tree and per set of processors (all of them, `taskset -c 0,1`,
`taskset -c 0`), the eight commands below run in interleaved rounds (each round runs every
command once, the first one moving on by one each round); the medians and the ratios
venko / find are printed in one table:

  names             venko -O '*.C'    find TREE -xdev -iname '*.c'
  lines             venko '*.C'       TZ=UTC find TREE -xdev -iname '*.c' -printf '%p %s %TY-%Tm-%Td %TH:%TM\\n'
  everything lines  venko '*.*'       TZ=UTC find TREE -xdev -type f -printf '%p %s %TY-%Tm-%Td %TH:%TM\\n'
  everything names  venko -O '*.*'    find TREE -xdev -type f -printf '%p %s\\n'

(venko -O reads each reported file's size for the byte total, hence %s.) In the same rounds run
bfs (the same expressions as find), fd for the two names cases (fd cannot print sizes and dates
itself: `fdfind -u -i --glob '*.c' TREE`, `fdfind -u -t f . TREE`; it does not order its output)
and the least an ordered walk must do (floor_walk.cc, built here: getdents64, sorted names, one
fstatat per selected file, nothing else), whose ratio to find is the best any finder that reads
those details can reach on this machine. A fifth case times `venko -L '*.LZH'` against
`venko '*.LZH'` (the cost of looking into archives on a tree that has few). bfs and fd are
installed with apt-get when they are missing and the script runs as root. Then, with all
processors: peak memory (/usr/bin/time -f %M, else wait4) of venko '*.*' and -O '*.*', and with
strace -c -f the system calls per folder beyond start-up (stats aside), the stat calls beyond
start-up against the files reported, for venko -O '*.C' and venko '*.*'. The match counts
(lines of venko's output that begin with a DOS path, lines of find's) are shown beside: on /usr
they differ by the links to files, which venko lists as files and find -type f does not.

Usage: user_bench.py [--venko PATH] [--rounds N] [--trees bench,system,usr] [--cpus all,0-1,0]
                     [--million] [--no-strace] [--work DIR]
--million also builds a tree of 1,000,000 files (bench shape) and measures venko's peak memory
on it, and times venko against find on one folder of 1,000,000 files. The peak memory is also
measured on one folder of 100,000 files. Everything runs with standard input from /dev/null and output to /dev/null, after the
cache was warmed.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
FIND_FORMAT = "%p %s %TY-%Tm-%Td %TH:%TM\n"

# Goals by processor set: the most venko may take of find's time, whether it must beat bfs and
# fd, and the most it may take of the floor's time.
GOALS = {
    "all": {"find": 0.25, "beat": ("bfs", "fd")},
    "0-1": {"find": 0.65, "beat": ("bfs",)},
    "0": {"floor": 1.15},
}
LZH_GOAL = 1.05  # venko -L '*.LZH' / venko '*.LZH' on a tree with few archives
PEAK_GOAL_KIB = 16 * 1024
FLAT_PEAK_GOAL_KIB = 12 * 1024


def find_venko(given):
    if given:
        return os.path.abspath(given)
    if os.environ.get("VENKO_BIN"):
        return os.path.abspath(os.environ["VENKO_BIN"])
    for build in ("build-bench", "build"):
        candidate = os.path.join(REPO, build, "venko")
        if os.access(candidate, os.X_OK):
            return candidate
    sys.exit("user_bench.py: no venko binary (build it, or give --venko PATH)")


def make_tree(root, *arguments):
    subprocess.run([sys.executable, os.path.join(HERE, "make_tree.py"), root, "--quiet", *arguments], check=True)
    return root


def folders_below(root):
    count = 0
    for _, dirs, _ in os.walk(root):
        count += len(dirs)
    return count


def cases(venko, tree, floor, fd):
    """(case, {tool: argv}): venko, find, bfs, and fd and the floor where they can do the case."""
    selected = [floor, tree, "--ext", "c", "--stat"] if floor else None
    every = [floor, tree, "--stat"] if floor else None
    table = [
        ("names", [venko, "-O", "*.C"], ["-iname", "*.c"], ["-u", "-i", "--glob", "*.c", tree], selected),
        ("lines", [venko, "*.C"], ["-iname", "*.c", "-printf", FIND_FORMAT], None, selected),
        ("everything lines", [venko, "*.*"], ["-type", "f", "-printf", FIND_FORMAT], None, every),
        ("everything names", [venko, "-O", "*.*"], ["-type", "f", "-printf", "%p %s\n"],
         ["-u", "-t", "f", ".", tree], every),
    ]
    result = []
    for case, venko_argv, expression, fd_words, floor_argv in table:
        tools = {"venko": venko_argv, "find": ["find", tree, "-xdev"] + expression}
        if shutil.which("bfs"):
            tools["bfs"] = ["bfs", tree, "-xdev"] + expression
        if fd and fd_words:
            tools["fd"] = [fd] + fd_words
        if floor_argv:
            tools["floor"] = floor_argv
        result.append((case, tools))
    return result


def install_if_missing():
    """bfs and fd from Debian when they are missing and apt-get may run (as root)."""
    wanted = [package for command, package in (("bfs", "bfs"), ("fdfind", "fd-find")) if not shutil.which(command)]
    if wanted and os.geteuid() == 0 and shutil.which("apt-get"):
        subprocess.run(["apt-get", "install", "-y", "-qq", *wanted], stdout=subprocess.DEVNULL, check=False)
    return shutil.which("fdfind") or shutil.which("fd")


def load_average():
    return " ".join(f"{value:.2f}" for value in os.getloadavg())


def make_flat_folder(root, files):
    """One folder of `files` empty files (8.3 and long names), made once."""
    marker = os.path.join(root, f".flat-{files}")
    if os.path.exists(marker):
        return root
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    for number in range(files):
        name = f"F{number:07d}.C" if number % 2 else f"some_long_name_{number}.text"
        open(os.path.join(root, name), "wb").close()
    open(marker, "wb").close()
    return root


def build_floor_walk(work):
    """floor_walk.cc built into `work`, or None when no C++ compiler is there."""
    compiler = shutil.which("c++") or shutil.which("g++")
    if not compiler:
        return None
    target = os.path.join(work, "floor_walk")
    subprocess.run([compiler, "-O2", "-std=c++17", "-o", target, os.path.join(HERE, "floor_walk.cc")], check=True)
    return target


def environment(tree):
    env = dict(os.environ)
    env.update({"VENKO_DRIVES": "A=" + tree, "TZ": "UTC", "LC_ALL": "C.UTF-8"})
    return env


def run_once(argv, env, cwd, stdout=subprocess.DEVNULL):
    with open(os.devnull, "rb") as stdin:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdin=stdin, stdout=stdout, env=env, cwd=cwd)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    return seconds, child.returncode, usage


def with_cpus(cpus, argv):
    return argv if cpus == "all" else ["taskset", "-c", cpus.replace("-", ",")] + argv


def time_rounds(commands, rounds, env, cwd):
    """commands: [(key, argv)]; gives key -> (median s, median user s, median system s, failures)."""
    samples = {key: ([], [], []) for key, _ in commands}
    failures = {key: 0 for key, _ in commands}
    for number in range(rounds):
        shift = number % len(commands)
        for key, argv in commands[shift:] + commands[:shift]:
            seconds, status, usage = run_once(argv, env, cwd)
            wall, user, system = samples[key]
            wall.append(seconds)
            user.append(usage.ru_utime)
            system.append(usage.ru_stime)
            failures[key] += status != 0
    return {key: (statistics.median(w), statistics.median(u), statistics.median(s), failures[key])
            for key, (w, u, s) in samples.items()}


def count_output(argv, env, cwd, venko):
    with tempfile.TemporaryFile() as out:
        run_once(argv, env, cwd, stdout=out)
        out.seek(0)
        lines = out.read().split(b"\n")
    if venko:
        return sum(1 for line in lines if len(line) > 2 and line[1:3] == b":\\")
    return sum(1 for line in lines if line)


def peak_kib(argv, env, cwd):
    if os.access("/usr/bin/time", os.X_OK):
        with tempfile.NamedTemporaryFile("r") as report:
            run_once(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv, env, cwd)
            lines = report.read().split()
            return int(lines[-1]) if lines else None
    _, _, usage = run_once(argv, env, cwd)
    return usage.ru_maxrss


STATS = {"newfstatat", "fstatat64", "fstat", "fstat64", "statx", "stat", "stat64", "lstat", "lstat64"}


def strace_counts(argv, env, cwd):
    """(all calls, stat-family calls) of one run under strace -c -f."""
    with tempfile.NamedTemporaryFile("r") as summary:
        run_once(["strace", "-c", "-f", "-o", summary.name] + argv, env, cwd)
        total = stats = 0
        for line in summary.read().splitlines():
            fields = line.split()
            if len(fields) < 5 or line.startswith("-") or "% time" in line:
                continue
            if fields[-1] == "total":
                total = int(fields[3])
            elif fields[-1] in STATS:
                stats += int(fields[3])
        return total, stats


def ratio(x, y):
    return x / y if y else float("nan")


def verdict(cpus, measured):
    """The goals of this processor set, each with ok or MISS."""
    goal = GOALS.get(cpus)
    if not goal:
        return "-"
    venko = measured["venko"][0]
    parts = []
    if "find" in goal:
        r = ratio(venko, measured["find"][0])
        parts.append(f"find<={goal['find']:.2f} {'ok' if r <= goal['find'] else 'MISS'}")
    for rival in goal.get("beat", ()):
        if rival in measured:
            parts.append(f"<{rival} {'ok' if venko < measured[rival][0] else 'MISS'}")
    if "floor" in goal and "floor" in measured:
        r = ratio(venko, measured["floor"][0])
        parts.append(f"floor<={goal['floor']:.2f} {'ok' if r <= goal['floor'] else 'MISS'}")
    return " ".join(parts)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--venko")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--trees", default="bench,system,usr")
    parser.add_argument("--cpus", default="all,0-1,0")
    parser.add_argument("--million", action="store_true")
    parser.add_argument("--no-strace", action="store_true")
    parser.add_argument("--work", default="/tmp", help="folder for the generated trees (default /tmp)")
    args = parser.parse_args(argv)
    venko = find_venko(args.venko)
    fd = install_if_missing()

    trees = []
    for name in args.trees.split(","):
        if name == "bench":
            trees.append(("bench", make_tree(os.path.join(args.work, "venko-walk-bench-tree"))))
        elif name == "system":
            trees.append(("system", make_tree(os.path.join(args.work, "venko-system-tree"), "--shape", "system",
                                              "--files", "100000")))
        elif name == "usr":
            if os.path.isdir("/usr"):
                trees.append(("usr", "/usr"))
        else:
            sys.exit(f"user_bench.py: unknown tree {name!r}")
    cpu_sets = [c for c in args.cpus.split(",") if c]
    have_taskset = shutil.which("taskset") is not None
    if not have_taskset:
        cpu_sets = ["all"]
    processors = os.cpu_count()
    usable = len(os.sched_getaffinity(0))
    print(f"venko: {venko}")
    print(f"processors: {processors} (usable by this process: {usable}); rounds: {args.rounds}, medians")
    print(f"load average at the start: {load_average()}")
    print(f"bfs: {shutil.which('bfs') or 'missing'}; fd: {fd or 'missing'}")

    floor_dir = tempfile.mkdtemp(prefix="venko-floor-")
    floor = build_floor_walk(floor_dir)
    table = []
    lzh_table = []
    for tree_name, tree in trees:
        env = environment(tree)
        for _ in range(2):  # warm the cache
            subprocess.run(["find", tree, "-xdev"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        folders = folders_below(tree)
        tree_cases = cases(venko, tree, floor, fd)
        counts = {case: (count_output(tools["venko"], env, tree, True), count_output(tools["find"], env, tree, False))
                  for case, tools in tree_cases}
        for cpus in cpu_sets:
            commands = [((tool, case), with_cpus(cpus, argv)) for case, tools in tree_cases for tool, argv in tools.items()]
            archive_runs = [(("venko", "-L"), with_cpus(cpus, [venko, "-L", "*.LZH"])),
                            (("venko", "no -L"), with_cpus(cpus, [venko, "*.LZH"]))]
            times = time_rounds(commands + archive_runs, args.rounds, env, tree)
            for case, tools in tree_cases:
                table.append((tree_name, cpus, case, {tool: times[(tool, case)] for tool in tools}, counts[case]))
            lzh_table.append((tree_name, cpus, times[("venko", "-L")], times[("venko", "no -L")]))
    shutil.rmtree(floor_dir, ignore_errors=True)

    print()
    tools = ("find", "bfs", "fd", "floor")
    header = f"{'tree':<7}{'cpus':<6}{'case':<18}{'venko s':>9}" + "".join(f"{t + ' s':>9}{'v/' + t:>8}" for t in tools) \
        + f"  {'goal':<28}{'venko user/sys':>16}  {'matches venko/find':>19}"
    print(header)
    print("-" * len(header))
    for tree_name, cpus, case, measured, count in table:
        v = measured["venko"]
        cells = ""
        for tool in tools:
            if tool in measured:
                cells += f"{measured[tool][0]:9.3f}{ratio(v[0], measured[tool][0]):8.2f}"
            else:
                cells += f"{'-':>9}{'-':>8}"
        print(f"{tree_name:<7}{cpus:<6}{case:<18}{v[0]:9.3f}{cells}  {verdict(cpus, measured):<28}"
              f"{v[1]:8.3f}/{v[2]:<7.3f}  {count[0]:>9}/{count[1]:<9}")
        failed = {tool: m[3] for tool, m in measured.items() if m[3]}
        if failed:
            print(f"  (non-zero exit status: {failed})")

    print()
    print(f"archives: venko -L '*.LZH' against venko '*.LZH' (goal <= {LZH_GOAL})")
    for tree_name, cpus, with_l, without_l in lzh_table:
        r = ratio(with_l[0], without_l[0])
        print(f"  {tree_name:<7}{cpus:<6}{with_l[0]:8.3f} s {without_l[0]:8.3f} s {r:6.2f}  {'ok' if r <= LZH_GOAL else 'MISS'}")

    print()
    print("peak memory, all processors (KiB; goal <= 16384 on a tree, <= 12288 on one folder of 100,000 files)")
    rss_trees = [(name, tree, PEAK_GOAL_KIB) for name, tree in trees]
    rss_trees.append(("flat 100k", make_flat_folder(os.path.join(args.work, "venko-flat-100k"), 100000),
                      FLAT_PEAK_GOAL_KIB))
    if args.million:
        rss_trees.append(("1M files", make_tree(os.path.join(args.work, "venko-million-tree"), "--files", "1000000",
                                                 "--dirs", "60000", "--depth", "8"), PEAK_GOAL_KIB))
    for tree_name, tree, goal in rss_trees:
        env = environment(tree)
        subprocess.run(["find", tree, "-xdev"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        everything = peak_kib([venko, "*.*"], env, tree)
        names = peak_kib([venko, "-O", "*.*"], env, tree)
        find_kib = peak_kib(["find", tree, "-xdev", "-type", "f", "-printf", FIND_FORMAT], env, tree)
        marks = "ok" if max(everything or 0, names or 0) <= goal else "MISS"
        print(f"  {tree_name:<10} venko '*.*' {everything}   venko -O '*.*' {names}   find {find_kib}  {marks}")
    print(f"load average at the end: {load_average()}")
    if args.million:
        flat = make_flat_folder(os.path.join(args.work, "venko-flat-1m"), 1000000)
        env = environment(flat)
        subprocess.run(["find", flat], stdout=subprocess.DEVNULL)
        times = time_rounds([("venko", [venko, "*.*"]),
                             ("find", ["find", flat, "-type", "f", "-printf", FIND_FORMAT])], args.rounds, env, flat)
        venko_kib = peak_kib([venko, "*.*"], env, flat)
        find_kib = peak_kib(["find", flat, "-type", "f", "-printf", FIND_FORMAT], env, flat)
        r = ratio(times["venko"][0], times["find"][0])
        print(f"one folder of 1,000,000 files: venko {times['venko'][0]:.3f} s, find {times['find'][0]:.3f} s, "
              f"ratio {r:.2f} (goal <= 0.50 {'ok' if r <= 0.5 else 'MISS'}); peak venko {venko_kib} KiB, "
              f"find {find_kib} KiB ({'ok' if (venko_kib or 0) <= (find_kib or 0) else 'MISS'})")

    if args.no_strace or shutil.which("strace") is None:
        print("\nsystem calls: skipped" + ("" if args.no_strace else " (strace is not installed)"))
        return 0
    print()
    print("system calls, all processors (strace -c -f; beyond the start-up on an empty drive)")
    print(f"  {'tree':<7}{'command':<16}{'folders':>8}{'reported':>10}{'calls':>10}{'stats':>9}"
          f"{'per folder':>11}{'goal':>6}  stats <= reported")
    with tempfile.TemporaryDirectory() as empty:
        for tree_name, tree in trees:
            folders = folders_below(tree)
            for label, words in (("-O '*.C'", ["-O", "*.C"]), ("'*.*'", ["*.*"])):
                start_total, start_stats = strace_counts([venko] + words, environment(empty), empty)
                total, stats = strace_counts([venko] + words, environment(tree), tree)
                reported = count_output([venko] + words, environment(tree), tree, True)
                walk_stats = stats - start_stats
                per_folder = ratio(total - start_total - walk_stats, folders)
                print(f"  {tree_name:<7}{label:<16}{folders:>8}{reported:>10}{total - start_total:>10}{walk_stats:>9}"
                      f"{per_folder:>11.2f}{'4.5':>6}{'ok' if per_folder <= 4.5 else 'MISS':>5}"
                      f"  {'ok' if walk_stats <= reported else 'MISS'}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
