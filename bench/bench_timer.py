#!/usr/bin/env python3
"""Timing and memory helper for run_walk_bench.sh.

  bench_timer.py rounds N -- NAME ARG... ';' NAME ARG... ';' ...
      Runs the commands in interleaved rounds (every round runs each command once, the first
      command of a round moving on by one each time, so that no command always follows the same
      one) with standard input from /dev/null and standard output to /dev/null. Prints one line
      per command: NAME MEDIAN MIN MAX FAILED USER SYSTEM (seconds of wall-clock time; FAILED =
      runs with a non-zero status; USER and SYSTEM = median CPU seconds in user and kernel mode).

  bench_timer.py maxrss ARG...
      Runs one command the same way and prints its peak resident memory in KiB.

The clock is time.perf_counter around the start and the wait of the child, so a measurement
includes process start-up, the same for every command.
"""

import os
import statistics
import subprocess
import sys
import time

SEPARATOR = ";"


def split_commands(words):
    commands = []
    current = []
    for word in words + [SEPARATOR]:
        if word == SEPARATOR:
            if current:
                if len(current) < 2:
                    sys.exit(f"bench_timer.py: command {current[0]!r} has no program")
                commands.append((current[0], current[1:]))
            current = []
        else:
            current.append(word)
    if not commands:
        sys.exit("bench_timer.py: no command given")
    return commands


def run_once(argv):
    """Runs ARGV to completion; gives (seconds, exit status, resource usage of the child)."""
    with open(os.devnull, "rb") as stdin, open(os.devnull, "wb") as stdout:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdin=stdin, stdout=stdout)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)  # already reaped; keep Popen quiet
    return seconds, child.returncode, usage


def rounds(count, commands):
    times = {name: [] for name, _ in commands}
    user = {name: [] for name, _ in commands}
    system = {name: [] for name, _ in commands}
    failed = {name: 0 for name, _ in commands}
    for round_number in range(count):
        shift = round_number % len(commands)
        for name, argv in commands[shift:] + commands[:shift]:
            seconds, status, usage = run_once(argv)
            times[name].append(seconds)
            user[name].append(usage.ru_utime)
            system[name].append(usage.ru_stime)
            if status != 0:
                failed[name] += 1
    for name, _ in commands:
        samples = times[name]
        print(f"{name} {statistics.median(samples):.6f} {min(samples):.6f} "
              f"{max(samples):.6f} {failed[name]} {statistics.median(user[name]):.6f} "
              f"{statistics.median(system[name]):.6f}")


def main(argv):
    if len(argv) >= 2 and argv[0] == "maxrss":
        _, status, usage = run_once(argv[1:])
        print(usage.ru_maxrss)
        return 0 if status == 0 else 1
    if len(argv) >= 3 and argv[0] == "rounds" and argv[2] == "--":
        count = int(argv[1])
        if count < 1:
            sys.exit("bench_timer.py: the number of rounds must be at least 1")
        rounds(count, split_commands(argv[3:]))
        return 0
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
