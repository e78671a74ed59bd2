#!/usr/bin/env python3
"""How soon a stop ends a listing that outruns a slow terminal.

A folder of FILES files (made here when it is not there) is listed by `venko '*.*'` on a
pseudo-terminal whose reader takes at most the given bytes a second, as a slow terminal
emulator does. One second in, the stop is typed (Ctrl-C as a legacy key, or a 100 ms kitty tap
of Q); the time from that key to the program's end is measured. Each run must end with status 1
and the summary on the terminal (the reader goes on reading after the end until the output is
all there); a run that does not is a failure.

Usage: run_stop_bench.py --venko PATH [--rates 100000,400000,2000000,4000000] [--rounds N]
                         [--files N] [--folder DIR] [--key ctrl-c|kitty-q] [--drives N]
Prints per rate the median, the lowest and the highest time over the rounds.
"""

import argparse
import os
import pty
import select
import statistics
import subprocess
import sys
import time

QUITTING = "終了します.".encode()
SUMMARY = "個のファイルが検索されました.".encode()


def make_folder(folder, files):
    os.makedirs(folder, exist_ok=True)
    if len(os.listdir(folder)) == files:
        return
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    for i in range(files):
        open(os.path.join(folder, "F%d.TXT" % (100000 + i)), "w").close()


class SlowReader:
    """Reads the terminal's master side at most `rate` bytes a second; answers the device
    attributes query (and, for kitty keys, the keyboard protocol query) as a terminal does."""

    def __init__(self, master, rate, kitty):
        self.master, self.rate, self.kitty = master, rate, kitty
        self.output = bytearray()
        self.start = time.monotonic()
        self.taken = 0
        self.closed = False
        self.scanned = 0

    def pump(self, seconds):
        end = time.monotonic() + seconds
        while not self.closed:
            now = time.monotonic()
            if now >= end:
                return
            allowed = int((now - self.start) * self.rate) - self.taken
            if allowed <= 0:
                time.sleep(min(0.002, end - now))
                continue
            if not select.select([self.master], [], [], min(0.01, end - now))[0]:
                continue
            try:
                data = os.read(self.master, min(allowed, 65536))
            except OSError:
                self.closed = True
                return
            if not data:
                self.closed = True
                return
            self.taken += len(data)
            self.output += data
            # Every device-attributes query, also one split over two reads.
            while (at := self.output.find(b"\x1b[c", self.scanned)) >= 0:
                self.scanned = at + 3
                reply = (b"\x1b[?1u" if self.kitty else b"") + b"\x1b[?62;22c"
                os.write(self.master, reply)


def one_run(venko, folder, rate, key, drives):
    master, slave = pty.openpty()
    kitty = key == "kitty-q"
    letters = "ABCDEFGHIJKLMNOP"[:drives]
    env = {"LC_ALL": "C.UTF-8", "TZ": "UTC", "TERM": "xterm-256color",
           "VENKO_DRIVES": ";".join(d + "=" + folder for d in letters),
           "VENKO_KEYBOARD": "kitty" if kitty else "legacy"}
    child = subprocess.Popen([venko] + (["-M"] if drives > 1 else []) + ["*.*"], stdin=slave, stdout=slave, stderr=slave, env=env,
                             start_new_session=True)
    reader = SlowReader(master, rate, kitty)
    reader.pump(1.0)
    typed = len(reader.output)
    start = time.monotonic()
    if kitty:
        os.write(master, b"\x1b[113u")  # Q pressed ...
        while child.poll() is None and time.monotonic() - start < 0.1:
            reader.pump(0.005)
        os.write(master, b"\x1b[113;1:3u")  # ... and released 100 ms later
    else:
        os.write(master, b"\x03")
    while child.poll() is None:
        reader.pump(0.001)
    took = time.monotonic() - start
    os.close(slave)
    # What was written before the end still reaches the terminal.
    while not reader.closed and time.monotonic() - start < took + 60:
        reader.pump(0.1)
    os.close(master)
    after = bytes(reader.output[typed:])
    ok = child.returncode == 1 and QUITTING in after and SUMMARY in after
    return took, ok, child.returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--venko", required=True)
    parser.add_argument("--rates", default="100000,400000,2000000,4000000")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--files", type=int, default=200000)
    parser.add_argument("--folder", default="/tmp/venko-stop-bench-folder")
    parser.add_argument("--key", choices=("ctrl-c", "kitty-q"), default="ctrl-c")
    parser.add_argument("--drives", type=int, default=1,
                        help="drives over the folder, searched with -M when more than one")
    args = parser.parse_args()
    make_folder(args.folder, args.files)
    failed = False
    for rate in (int(r) for r in args.rates.split(",")):
        times = []
        for _ in range(args.rounds):
            took, ok, status = one_run(args.venko, args.folder, rate, args.key, args.drives)
            times.append(took)
            if not ok:
                failed = True
                print("  a run at %d B/s ended with status %s without the summary" % (rate, status))
        print("%-8s %9d B/s: stop to end median %.3f s, lowest %.3f s, highest %.3f s (%d runs)"
              % (args.key, rate, statistics.median(times), min(times), max(times), len(times)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
