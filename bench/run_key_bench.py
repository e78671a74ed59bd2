#!/usr/bin/env python3
"""The cost of the keyboard on a real terminal.

1. Key polls: the walk benchmark's search (`venko -O '*.C'` over the benchmark tree, output to
   /dev/null) with standard input a pseudo-terminal, so the key decoder reads the terminal
   between files, against the same search with standard input from /dev/null. Interleaved
   rounds, the median of each and the ratio. Goal: at most 1.05.
2. Waiting: a floppy-repeat run (`venko -R b:` with drive B's folder missing) waits for a disk
   on a pseudo-terminal for the given seconds; the CPU time it used (user + system, from the
   kernel's accounting of the child) over the wall time. Goal: under 1% of one CPU.

Usage: run_key_bench.py --venko PATH [--tree DIR] [--rounds N] [--wait-seconds S] [--keyboard K]
The tree is made by make_tree.py (beside this script) when it is not there.
"""

import argparse
import os
import pty
import select
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def drain(fd):
    """Reads what the program wrote; answers the device attributes, as every terminal does."""
    try:
        while select.select([fd], [], [], 0)[0]:
            data = os.read(fd, 65536)
            if not data:
                return
            if b"\x1b[c" in data:
                os.write(fd, b"\x1b[?62;22c")
    except OSError:
        pass


def timed_search(venko, tree, on_terminal, keyboard):
    env = {"LC_ALL": "C.UTF-8", "TZ": "UTC", "TERM": "xterm-256color", "VENKO_DRIVES": "A=" + tree,
           "VENKO_KEYBOARD": keyboard}
    master = slave = None
    if on_terminal:
        master, slave = pty.openpty()
        stdin = slave
    else:
        stdin = subprocess.DEVNULL
    start = time.perf_counter()
    child = subprocess.Popen([venko, "-O", "*.C"], stdin=stdin, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, env=env, start_new_session=on_terminal)
    while child.poll() is None:
        if master is not None:
            drain(master)
        time.sleep(0.001)
    elapsed = time.perf_counter() - start
    if master is not None:
        os.close(master)
        os.close(slave)
    return elapsed


def waiting_cpu(venko, seconds):
    master, slave = pty.openpty()
    env = {"LC_ALL": "C.UTF-8", "TZ": "UTC", "TERM": "xterm-256color",
           "VENKO_DRIVES": "A=/tmp;B=fdd:/nonexistent-venko-disk-%d" % os.getpid()}
    child = subprocess.Popen([venko, "-R", "b:", "*.TXT"], stdin=slave, stdout=slave, stderr=slave,
                             env=env, start_new_session=True)
    end = time.time() + seconds
    while time.time() < end:
        if select.select([master], [], [], 0.1)[0]:
            drain(master)
    child.send_signal(signal.SIGTERM)
    _, _, usage = os.wait4(child.pid, 0)
    os.close(master)
    os.close(slave)
    return (usage.ru_utime + usage.ru_stime) / seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--venko", required=True)
    parser.add_argument("--tree", default="/tmp/venko-walk-bench-tree")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--wait-seconds", type=float, default=10)
    parser.add_argument("--keyboard", default="auto",
                        help="VENKO_KEYBOARD for the searches: auto asks the terminal at start (one "
                             "round trip), legacy asks nothing when output is not a terminal")
    args = parser.parse_args()
    subprocess.run([sys.executable, os.path.join(HERE, "make_tree.py"), args.tree], check=True,
                   stdout=subprocess.DEVNULL)
    for on_terminal in (False, True):  # warm the cache
        timed_search(args.venko, args.tree, on_terminal, args.keyboard)
    plain, terminal = [], []
    for i in range(args.rounds):
        order = (False, True) if i % 2 == 0 else (True, False)
        for on_terminal in order:
            (terminal if on_terminal else plain).append(
                timed_search(args.venko, args.tree, on_terminal, args.keyboard))
    p, t = statistics.median(plain), statistics.median(terminal)
    print("key polls: standard input /dev/null %.1f ms, a terminal %.1f ms, ratio %.3f (goal <= 1.05)"
          % (p * 1000, t * 1000, t / p))
    share = waiting_cpu(args.venko, args.wait_seconds)
    print("floppy-repeat wait on a terminal for %.0f s: %.3f%% of one CPU (goal < 1%%)"
          % (args.wait_seconds, share * 100))


if __name__ == "__main__":
    main()
