#!/usr/bin/env python3
"""Build a reproducible folder tree for the walk benchmark.

The same parameters always give the same tree: the same folder shape, the same names, sizes and
modification times. Names mix DOS-style 8.3 upper-case names ("README.TXT", "MAIN.C") with long
lower-case names ("some_long_module_name.c", "notes.text") that the DOS view shows as aliases.
A share of the files ends in .c or .C, the pattern the benchmark searches for.

Files get their size through ftruncate (sparse, nothing written), so a tree of 50,000 files is
built in a few seconds and takes almost no disk space.

A marker file in the tree's root records the parameters. Running again with the same parameters
does nothing; with other parameters the old tree is removed and built anew. A folder that holds
anything but a tree made by this script is never removed.

With --shape system the tree is shaped like a system folder such as /usr instead: a few folders
of 5,000-20,000 entries (bin, lib, the manual pages), long lower-case names with dots and dashes,
deep folder chains (include, src) where the .c files live, and many small folders (share/doc).
--files then sets the size of the whole (default about 100,000 files); --dirs and --depth are
not used.

Usage: make_tree.py ROOT [--shape bench|system] [--files N] [--dirs N] [--depth N] [--seed N]
                         [--c-share F]
"""

import argparse
import calendar
import json
import os
import random
import shutil
import sys

MARKER = ".make_tree.json"
# Bump when the generator changes, so that trees built by an older version are rebuilt.
GENERATOR_VERSION = 1

WORDS = (
    "main util io file disk dir tree path name list find walk scan read write buffer cache "
    "config setup init start stop exit error log trace debug test mock table index key value "
    "text line char font screen color menu help about print report sort merge split pack "
    "archive copy move delete rename attr time date size count total module driver device "
    "port serial timer event queue stack heap memory alloc string parse token lexer symbol"
).split()

SHORT_FILE_EXTS = ["TXT", "DOC", "H", "EXE", "COM", "BAT", "OBJ", "LIB", "DAT", "ASM", "MAK", "LZH"]
LONG_FILE_EXTS = ["h", "txt", "text", "md", "cc", "py", "json", "o", "html", "cfg"]
SIZES = [0, 12, 345, 1024, 4096, 23456, 65536]

# Modification times: whole even seconds (the DOS clock has 2-second steps) in 1990-2024, UTC.
MTIME_LOW = calendar.timegm((1990, 1, 1, 0, 0, 0))
MTIME_HIGH = calendar.timegm((2024, 12, 31, 23, 59, 58))

# Every level of a DOS path takes at most 13 characters ("12345678.123\"); a walk path holds
# 127 characters with the "*.*" of the find, so deeper trees would lose files on the DOS side.
MAX_DEPTH = 9


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Build a reproducible tree for the walk benchmark.")
    parser.add_argument("root", help="folder to build the tree in (created when missing)")
    parser.add_argument("--shape", choices=("bench", "system"), default="bench",
                        help="bench: files spread over many folders (default); system: shaped like /usr")
    parser.add_argument("--files", type=int, default=50000, help="number of files (default 50000)")
    parser.add_argument("--dirs", type=int, default=5000,
                        help="number of folders below the root (default 5000)")
    parser.add_argument("--depth", type=int, default=6,
                        help=f"deepest folder level below the root, 1-{MAX_DEPTH} (default 6)")
    parser.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    parser.add_argument("--c-share", type=float, default=0.10,
                        help="share of files named *.c or *.C (default 0.10)")
    parser.add_argument("--quiet", action="store_true", help="print nothing when all went well")
    args = parser.parse_args(argv)
    if args.files < 0 or args.dirs < 0:
        parser.error("--files and --dirs must not be negative")
    if not 1 <= args.depth <= MAX_DEPTH:
        parser.error(f"--depth must be between 1 and {MAX_DEPTH}")
    if not 0.0 <= args.c_share <= 1.0:
        parser.error("--c-share must be between 0 and 1")
    return args


def wanted_parameters(args):
    if args.shape == "system":
        return {"generator": GENERATOR_VERSION, "shape": "system", "files": args.files,
                "seed": args.seed, "c_share": args.c_share}
    return {
        "generator": GENERATOR_VERSION,
        "files": args.files,
        "dirs": args.dirs,
        "depth": args.depth,
        "seed": args.seed,
        "c_share": args.c_share,
    }


class NameMaker:
    """Makes names that are unique within their folder, ignoring case (as DOS compares them)."""

    def __init__(self, rng):
        self.rng = rng
        self.taken = {}  # folder index -> set of lower-cased names

    def unique(self, folder, make):
        taken = self.taken.setdefault(folder, set())
        while True:
            name = make()
            if name.lower() not in taken:
                taken.add(name.lower())
                return name

    def short_base(self):
        base = self.rng.choice(WORDS).upper()[:8]
        if self.rng.random() < 0.5:
            base = (base + str(self.rng.randrange(100)))[:8]
        return base

    def long_base(self):
        parts = [self.rng.choice(WORDS)]
        while len("_".join(parts)) <= 8 or (len(parts) < 4 and self.rng.random() < 0.4):
            parts.append(self.rng.choice(WORDS))
        return "_".join(parts)

    def folder_name(self):
        if self.rng.random() < 0.6:
            return self.short_base()
        return self.long_base()

    def file_name(self, is_c):
        if self.rng.random() < 0.55:
            ext = self.rng.choice(["C", "c"]) if is_c else self.rng.choice(SHORT_FILE_EXTS)
            return f"{self.short_base()}.{ext}"
        ext = "c" if is_c else self.rng.choice(LONG_FILE_EXTS)
        return f"{self.long_base()}.{ext}"


def random_mtime(rng):
    return MTIME_LOW + 2 * rng.randrange((MTIME_HIGH - MTIME_LOW) // 2 + 1)


def plan_tree(args):
    """Gives the folders (relative path, depth, mtime) and files (relative path, size, mtime)."""
    rng = random.Random(args.seed)
    names = NameMaker(rng)
    folders = [("", 0, random_mtime(rng))]
    open_folders = [0]  # folders that may still get a subfolder (depth below the limit)
    for _ in range(args.dirs):
        parent = rng.choice(open_folders)
        parent_path, parent_depth, _ = folders[parent]
        name = names.unique(parent, names.folder_name)
        depth = parent_depth + 1
        folders.append((os.path.join(parent_path, name), depth, random_mtime(rng)))
        if depth < args.depth:
            open_folders.append(len(folders) - 1)

    c_files = round(args.files * args.c_share)
    is_c = [True] * c_files + [False] * (args.files - c_files)
    rng.shuffle(is_c)
    files = []
    for c in is_c:
        folder = rng.randrange(len(folders))
        name = names.unique(folder, lambda: names.file_name(c))
        files.append((os.path.join(folders[folder][0], name), rng.choice(SIZES), random_mtime(rng)))
    return folders, files, c_files


SYSTEM_WORDS = WORDS + (
    "gnu linux x86 64 common core base extra plugin python3 perl gtk glib qt5 kde xorg "
    "systemd dbus udev ssl crypto curl zlib bz2 lzma pcre icu unicode locale"
).split()


def system_name(rng, ext):
    """A long system-style name: words joined by '-', '_' or '.', with an extension."""
    parts = [rng.choice(SYSTEM_WORDS) for _ in range(rng.randrange(2, 5))]
    name = rng.choice("-_.").join(parts)
    if rng.random() < 0.3:
        name += "-" + ".".join(str(rng.randrange(20)) for _ in range(rng.randrange(1, 4)))
    return name + ext


def plan_system_tree(args):
    """A tree shaped like /usr: big flat folders, deep chains and many small folders."""
    rng = random.Random(args.seed)
    names = NameMaker(rng)
    total = args.files
    folders = [("", 0, random_mtime(rng))]
    index = {"": 0}
    files = []

    def folder(path):
        if path in index:
            return index[path]
        parent, _, _ = path.rpartition("/")
        folder(parent)
        folders.append((path, path.count("/") + 1, random_mtime(rng)))
        index[path] = len(folders) - 1
        return index[path]

    def add_file(path, make, size=None):
        at = folder(path)
        name = names.unique(at, make)
        files.append((os.path.join(path, name) if path else name,
                      rng.choice(SIZES) if size is None else size, random_mtime(rng)))

    def share(fraction):
        return max(1, int(total * fraction))

    # Big flat folders.
    for path, count, ext in (("bin", 0.05, ""), ("lib/x86_64-linux-gnu", 0.20, ".so"),
                             ("share/man/man1", 0.08, ".1.gz"), ("share/locale/ja/LC_MESSAGES", 0.05, ".mo")):
        for _ in range(share(count)):
            add_file(path, lambda ext=ext: system_name(rng, ext))
    # Deep chains of headers and sources, where the .c files are.
    c_files = 0
    deep = share(0.40)
    chains = ["include", "src/linux-headers", "lib/python3/dist-packages"]
    branch_paths = []
    for chain in chains:
        for _ in range(max(1, deep // 400)):
            path = chain
            for _ in range(rng.randrange(2, 8)):
                path += "/" + rng.choice((rng.choice(SYSTEM_WORDS), names.long_base()))
            branch_paths.append(path)
    for _ in range(deep):
        path = rng.choice(branch_paths)
        # Files also at the levels above the deepest folder of a chain.
        cut = path.split("/")
        path = "/".join(cut[:rng.randrange(2, len(cut) + 1)])
        is_c = rng.random() < args.c_share * 2.5
        c_files += is_c
        add_file(path, lambda is_c=is_c: system_name(rng, rng.choice([".c", ".C"]) if is_c else
                                                     rng.choice([".h", ".py", ".txt", ".pyc"])))
    # Many small folders of documents.
    small = total - len(files)
    doc = 0
    while small > 0:
        path = "share/doc/" + names.unique(folder("share/doc"), lambda: system_name(rng, ""))
        doc += 1
        for name in ("copyright", "changelog.Debian.gz", "README.md", "NEWS.gz", "examples.txt")[:rng.randrange(1, 6)]:
            if small <= 0:
                break
            add_file(path, lambda name=name: name)
            small -= 1
    return folders, files, c_files


def read_marker(root):
    try:
        with open(os.path.join(root, MARKER), encoding="utf-8") as marker:
            return json.load(marker)
    except (OSError, ValueError):
        return None


def write_marker(root, content):
    with open(os.path.join(root, MARKER), "w", encoding="utf-8") as out:
        json.dump(content, out, indent=1, sort_keys=True)
        out.write("\n")


def clear_root(root):
    """Empties ROOT, but only when it is empty already or holds a tree this script built."""
    entries = os.listdir(root)
    if not entries:
        return
    if MARKER not in entries:
        sys.exit(f"make_tree.py: {root} is not empty and holds no {MARKER}; refusing to remove it")
    for entry in entries:
        path = os.path.join(root, entry)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.unlink(path)


def build_tree(root, folders, files):
    for path, _, _ in folders[1:]:
        os.mkdir(os.path.join(root, path))
    for path, size, mtime in files:
        fd = os.open(os.path.join(root, path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        try:
            if size:
                os.ftruncate(fd, size)
            os.utime(fd, (mtime, mtime))
        finally:
            os.close(fd)
    # Folders last, deepest first: creating an entry changes the time of the folder holding it.
    for path, _, mtime in sorted(folders, key=lambda folder: -folder[1]):
        os.utime(os.path.join(root, path), (mtime, mtime))


def main(argv):
    args = parse_arguments(argv)
    root = os.path.abspath(args.root)
    wanted = wanted_parameters(args)
    os.makedirs(root, exist_ok=True)

    marker = read_marker(root)
    if marker is not None and marker.get("complete") and marker.get("parameters") == wanted:
        if not args.quiet:
            print(f"make_tree.py: {root} is up to date ({marker['summary']})")
        return 0

    folders, files, c_files = plan_system_tree(args) if args.shape == "system" else plan_tree(args)
    clear_root(root)
    # An unfinished marker first: an interrupted build is never taken for a finished one, and
    # the next run may still remove what it left.
    write_marker(root, {"parameters": wanted, "complete": False})
    build_tree(root, folders, files)
    summary = {"folders": len(folders) - 1, "files": len(files), "c_files": c_files}
    write_marker(root, {"parameters": wanted, "complete": True, "summary": summary})
    # The marker's and the root's times are fixed as well.
    root_mtime = folders[0][2]
    os.utime(os.path.join(root, MARKER), (root_mtime, root_mtime))
    os.utime(root, (root_mtime, root_mtime))
    if not args.quiet:
        print(f"make_tree.py: built {root} ({summary})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
