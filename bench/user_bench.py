#!/usr/bin/env python3
"""The finder measured as a user meets it, against GNU find, in one table.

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

(venko -O reads each reported file's size for the byte total, hence %s.) With one processor the
least an ordered walk must do runs beside them (floor_walk.cc, built here: getdents64, sorted
names, one fstatat per selected file, nothing else); its ratio to find is the best any finder
that reads those details can reach on this machine. Then, with all
processors: peak memory (/usr/bin/time -f %M, else wait4) of venko '*.*' and -O '*.*', and with
strace -c -f the system calls per folder beyond start-up (stats aside), the stat calls beyond
start-up against the files reported, for venko -O '*.C' and venko '*.*'. The match counts
(lines of venko's output that begin with a DOS path, lines of find's) are shown beside: on /usr
they differ by the links to files, which venko lists as files and find -type f does not.

Usage: user_bench.py [--venko PATH] [--rounds N] [--trees bench,system,usr] [--cpus all,0-1,0]
                     [--million] [--no-strace] [--work DIR]
--million also builds a tree of 1,000,000 files (bench shape) and measures venko's peak memory
on it. Everything runs with standard input from /dev/null and output to /dev/null, after the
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

# Goals by processor set and case; None: no goal stated.
GOALS = {
    "all": {"names": 0.35, "lines": 0.40, "everything lines": 0.50, "everything names": 0.50},
    "0": {"names": 0.70, "lines": 0.70, "everything lines": 0.70, "everything names": 0.70},
}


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


def cases(venko, tree, floor):
    """(case, venko argv, find argv, floor_walk argv or None)."""
    find = ["find", tree, "-xdev"]
    selected = [floor, tree, "--ext", "c", "--stat"] if floor else None
    every = [floor, tree, "--stat"] if floor else None
    return [
        ("names", [venko, "-O", "*.C"], find + ["-iname", "*.c"], selected),
        ("lines", [venko, "*.C"], find + ["-iname", "*.c", "-printf", FIND_FORMAT], selected),
        ("everything lines", [venko, "*.*"], find + ["-type", "f", "-printf", FIND_FORMAT], every),
        ("everything names", [venko, "-O", "*.*"], find + ["-type", "f", "-printf", "%p %s\n"], every),
    ]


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

    floor_dir = tempfile.mkdtemp(prefix="venko-floor-")
    floor = build_floor_walk(floor_dir)
    table = []
    for tree_name, tree in trees:
        env = environment(tree)
        for _ in range(2):  # warm the cache
            subprocess.run(["find", tree, "-xdev"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        folders = folders_below(tree)
        counts = {}
        for case, venko_argv, find_argv, _ in cases(venko, tree, floor):
            counts[case] = (count_output(venko_argv, env, tree, True), count_output(find_argv, env, tree, False))
        for cpus in cpu_sets:
            commands = []
            for case, venko_argv, find_argv, floor_argv in cases(venko, tree, floor):
                commands.append((("venko", case), with_cpus(cpus, venko_argv)))
                commands.append((("find", case), with_cpus(cpus, find_argv)))
                if floor_argv and cpus == "0":
                    commands.append((("floor", case), with_cpus(cpus, floor_argv)))
            times = time_rounds(commands, args.rounds, env, tree)
            for case, _, _, _ in cases(venko, tree, floor):
                v = times[("venko", case)]
                f = times[("find", case)]
                table.append((tree_name, folders, cpus, case, v, f, counts[case], times.get(("floor", case))))
    shutil.rmtree(floor_dir, ignore_errors=True)

    print()
    header = f"{'tree':<7}{'cpus':<6}{'case':<18}{'venko s':>9}{'find s':>9}{'ratio':>7}{'goal':>6}  " \
             f"{'venko user/sys':>15}{'find user/sys':>15}  {'matches venko/find':>19}  {'floor s':>8}{'floor/find':>11}"
    print(header)
    print("-" * len(header))
    for tree_name, _, cpus, case, v, f, count, floor_times in table:
        r = ratio(v[0], f[0])
        goal = GOALS.get(cpus, {}).get(case)
        mark = "" if goal is None else ("ok" if r <= goal else "MISS")
        goal_text = "-" if goal is None else f"{goal:.2f}"
        print(f"{tree_name:<7}{cpus:<6}{case:<18}{v[0]:9.3f}{f[0]:9.3f}{r:7.2f}{goal_text:>6}{mark:>5} "
              f"{v[1]:7.3f}/{v[2]:<7.3f}{f[1]:7.3f}/{f[2]:<7.3f}  {count[0]:>9}/{count[1]:<9}"
              + (f"  {floor_times[0]:8.3f}{ratio(floor_times[0], f[0]):11.2f}" if floor_times else ""))
        if v[3] or f[3]:
            print(f"  (non-zero exit status: venko {v[3]}, find {f[3]} runs)")

    print()
    print("peak memory, all processors (KiB; goal <= 16384)")
    rss_trees = list(trees)
    if args.million:
        rss_trees.append(("1M files", make_tree(os.path.join(args.work, "venko-million-tree"), "--files", "1000000",
                                                 "--dirs", "60000", "--depth", "8")))
    for tree_name, tree in rss_trees:
        env = environment(tree)
        subprocess.run(["find", tree, "-xdev"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        everything = peak_kib([venko, "*.*"], env, tree)
        names = peak_kib([venko, "-O", "*.*"], env, tree)
        print(f"  {tree_name:<9} venko '*.*' {everything}   venko -O '*.*' {names}")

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
