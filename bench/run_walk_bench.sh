#!/usr/bin/env bash
# The walk benchmark: venko's directory walk against GNU find on a reproducible tree.
#
# Times, in interleaved rounds, `venko -O '*.C'` against `find TREE -iname '*.c'` and
# `venko '*.C'` against find printing path, size, date and time; measures venko's peak memory and
# counts its system calls with strace, and prints a report against the goals. See README.md.
set -euo pipefail

SCRIPT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(cd "$SCRIPT_DIR/.." && pwd)

usage() {
  cat <<EOF
Usage: $(basename "$0") [options]
  --tree DIR     folder of the benchmark tree (default /tmp/venko-walk-bench-tree);
                 built or rebuilt by make_tree.py when its parameters differ
  --files N      files in the tree (default 50000)
  --dirs N       folders in the tree (default 5000)
  --depth N      deepest folder level (default 6)
  --seed N       seed of the tree (default 1)
  --rounds N     timed rounds, the median is reported (default 7)
  --venko PATH   the venko binary (default: \$VENKO_BIN, else build-bench/venko, else the newest
                 build*/venko of the repository, Release builds first)
  --build        build venko first (Release, into build-bench of the repository)
  --find-only    time find alone, without venko
  --no-strace    skip the system-call count
  --strict       exit with status 3 when a goal is missed
  -h, --help     this text
Exit status: 0 done, 1 failure (bad usage, venko's match count differs from find's),
2 venko was not usable and only find was timed, 3 a goal was missed (with --strict).
EOF
}

die() { echo "run_walk_bench.sh: $*" >&2; exit 1; }
note() { echo "run_walk_bench.sh: $*" >&2; }

TREE=/tmp/venko-walk-bench-tree
FILES=50000
DIRS=5000
DEPTH=6
SEED=1
ROUNDS=7
VENKO=${VENKO_BIN:-}
BUILD=0
FIND_ONLY=0
USE_STRACE=1
STRICT=0

need_value() { [[ $# -ge 2 && -n $2 ]] || die "option $1 needs a value"; }
need_number() { [[ $2 =~ ^[0-9]+$ ]] || die "option $1 needs a whole number, not '$2'"; }

while [[ $# -gt 0 ]]; do
  case $1 in
    --tree) need_value "$@"; TREE=$2; shift 2 ;;
    --files) need_value "$@"; need_number "$1" "$2"; FILES=$2; shift 2 ;;
    --dirs) need_value "$@"; need_number "$1" "$2"; DIRS=$2; shift 2 ;;
    --depth) need_value "$@"; need_number "$1" "$2"; DEPTH=$2; shift 2 ;;
    --seed) need_value "$@"; need_number "$1" "$2"; SEED=$2; shift 2 ;;
    --rounds) need_value "$@"; need_number "$1" "$2"; ROUNDS=$2; shift 2 ;;
    --venko) need_value "$@"; VENKO=$2; shift 2 ;;
    --build) BUILD=1; shift ;;
    --find-only) FIND_ONLY=1; shift ;;
    --no-strace) USE_STRACE=0; shift ;;
    --strict) STRICT=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; die "unknown argument '$1'" ;;
  esac
done
[[ $ROUNDS -ge 1 ]] || die "--rounds must be at least 1"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/venko-walk-bench.XXXXXX")
trap 'rm -rf -- "$WORK"' EXIT
EMPTY="$WORK/empty"
mkdir -- "$EMPTY"

# ---- helpers ---------------------------------------------------------------------------------

# Prints X / Y with the given number of decimals, or "-" when Y is 0 or a value is missing.
ratio() { awk -v x="$1" -v y="$2" -v d="${3:-2}" \
  'BEGIN { if (x == "" || y == "" || y + 0 == 0) print "-"; else printf "%.*f\n", d, x / y }'; }

# Prints "ok" when the comparison holds, "MISSED" otherwise, "-" when a value is missing.
check() { awk -v x="$1" -v op="$2" -v y="$3" 'BEGIN {
  if (x == "-" || x == "" || y == "") { print "-"; exit }
  ok = (op == "<=") ? (x + 0 <= y + 0) : (op == "<") ? (x + 0 < y + 0) : (x + 0 == y + 0)
  print ok ? "ok" : "MISSED" }'; }

# Counts the files that venko's output reports: the DOS paths ("A:\...") in it. The output is the
# rows of an 80-column screen, and a found-file line has no line end of its own (it fills the row
# exactly), so after a path longer than 53 characters the following lines no longer begin a row:
# the rows are joined again before the paths are counted.
count_paths() { tr -d '\r\n' <"$1" | grep -o '[A-Za-z]:[\]' | wc -l; }

# Total calls and stat-family calls from a `strace -c` summary file: prints "TOTAL STATS".
strace_counts() {
  awk '
    /^-/ || /% time/ || NF < 5 { next }
    $NF == "total" { total = $4; next }
    $NF ~ /^(newfstatat|fstatat64|fstat|fstat64|statx|stat|stat64|lstat|lstat64)$/ { stats += $4 }
    END { printf "%d %d\n", total, stats }' "$1"
}

# The most frequent calls of a `strace -c` summary: "name count, ...".
strace_top() {
  awk '/^-/ || /% time/ || NF < 5 || $NF == "total" { next } { print $4, $NF }' "$1" |
    sort -rn | head -n "${2:-8}" | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $2, $1 } END { print "" }'
}

cmake_build_type() {
  local cache="$1/CMakeCache.txt"
  [[ -f $cache ]] && sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache" | head -n 1
  return 0
}

# The venko binary to measure: the one asked for, else build-bench, else the newest Release build.
find_venko() {
  if [[ -n $VENKO ]]; then printf '%s\n' "$VENKO"; return; fi
  if [[ -x $REPO_DIR/build-bench/venko ]]; then printf '%s\n' "$REPO_DIR/build-bench/venko"; return; fi
  local candidate release="" any=""
  while IFS= read -r candidate; do
    [[ -n $any ]] || any=$candidate
    if [[ -z $release && $(cmake_build_type "$(dirname "$candidate")") == Release ]]; then
      release=$candidate
    fi
  done < <(ls -t "$REPO_DIR"/build*/venko 2>/dev/null || true)
  printf '%s\n' "${release:-$any}"
}

# Runs venko over drive A = $1 with the remaining arguments, from the drive's folder, keys from
# nowhere, output to stdout; a venko that hangs is stopped after VENKO_TIMEOUT seconds.
VENKO_TIMEOUT=120
run_venko() {
  local drive=$1; shift
  (cd -- "$drive" && VENKO_DRIVES="A=$drive" TZ=UTC timeout "$VENKO_TIMEOUT" "$VENKO" "$@" </dev/null)
}

ensure_strace() {
  command -v strace >/dev/null 2>&1 && return 0
  if [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null 2>&1; then
    note "strace is missing; installing it with apt-get"
    if apt-get install -y -qq strace >/dev/null 2>&1 ||
       { apt-get update -qq >/dev/null 2>&1 && apt-get install -y -qq strace >/dev/null 2>&1; }; then
      return 0
    fi
  fi
  note "strace is not installed (apt-get install strace); the system-call count is skipped"
  return 1
}

# ---- the tree --------------------------------------------------------------------------------

python3 "$SCRIPT_DIR/make_tree.py" "$TREE" --files "$FILES" --dirs "$DIRS" --depth "$DEPTH" \
  --seed "$SEED"
TREE=$(cd -- "$TREE" && pwd)
# VENKO_DRIVES separates its entries with ";".
[[ $TREE != *";"* ]] || die "the tree's path must not contain ';': $TREE"
FOLDERS=$(find "$TREE" -mindepth 1 -type d | wc -l)
TREE_FILES=$(find "$TREE" -type f | wc -l)

# ---- venko -----------------------------------------------------------------------------------

VENKO_OK=0
if [[ $FIND_ONLY == 0 ]]; then
  if [[ $BUILD == 1 ]]; then
    if ! { cmake -S "$REPO_DIR" -B "$REPO_DIR/build-bench" -DCMAKE_BUILD_TYPE=Release &&
           cmake --build "$REPO_DIR/build-bench" -j8 --target venko; } >"$WORK/build.log" 2>&1; then
      tail -n 20 -- "$WORK/build.log" >&2
      die "building venko failed"
    fi
    VENKO=$REPO_DIR/build-bench/venko
  fi
  VENKO=$(find_venko)
  if [[ -z $VENKO ]]; then
    note "no venko binary found (build it, or give --venko PATH); timing find alone"
  elif [[ ! -x $VENKO ]]; then
    note "$VENKO is not an executable; timing find alone"
  else
    VENKO=$(cd -- "$(dirname -- "$VENKO")" && pwd)/$(basename -- "$VENKO")
    build_type=$(cmake_build_type "$(dirname -- "$VENKO")")
    if [[ -n $build_type && $build_type != Release ]]; then
      note "warning: $VENKO is a $build_type build; the timings mean little"
    fi
    status=0
    VENKO_TIMEOUT=20 run_venko "$EMPTY" -O '*.C' >"$WORK/probe.out" 2>"$WORK/probe.err" || status=$?
    if [[ $status == 0 ]]; then
      VENKO_OK=1
    else
      note "$VENKO -O '*.C' on an empty drive ended with status $status; timing find alone"
      head -n 5 -- "$WORK/probe.err" "$WORK/probe.out" >&2 || true
    fi
  fi
fi

# ---- warm the cache, check that venko really walks the tree ----------------------------------

find "$TREE" >/dev/null
find "$TREE" >/dev/null
FIND_COUNT=$(find "$TREE" -iname '*.c' | wc -l)
COUNT_STATUS=ok
if [[ $VENKO_OK == 1 ]]; then
  run_venko "$TREE" -O '*.C' >"$WORK/names.out" 2>/dev/null || note "venko -O '*.C' ended with status $?"
  run_venko "$TREE" '*.C' >"$WORK/lines.out" 2>/dev/null || note "venko '*.C' ended with status $?"
  NAMES_COUNT=$(count_paths "$WORK/names.out")
  LINES_COUNT=$(count_paths "$WORK/lines.out")
  if [[ $NAMES_COUNT != "$FIND_COUNT" || $LINES_COUNT != "$FIND_COUNT" ]]; then
    COUNT_STATUS=MISSED
  fi
fi

# ---- timing ----------------------------------------------------------------------------------

FIND_PRINTF='%p %s %TY-%Tm-%Td %TH:%TM\n'
timer_args=(find_names find "$TREE" -iname '*.c' ';'
            find_lines find "$TREE" -iname '*.c' -printf "$FIND_PRINTF" ';')
if [[ $VENKO_OK == 1 ]]; then
  timer_args+=(venko_names "$VENKO" -O '*.C' ';' venko_lines "$VENKO" '*.C' ';')
fi
echo "Timing $ROUNDS interleaved rounds..." >&2
(cd -- "$TREE" && VENKO_DRIVES="A=$TREE" TZ=UTC \
  python3 "$SCRIPT_DIR/bench_timer.py" rounds "$ROUNDS" -- "${timer_args[@]}") >"$WORK/times"

declare -A MEDIAN FAILED USER SYSTEM
while read -r name median _min _max failed user system; do
  MEDIAN[$name]=$median
  FAILED[$name]=$failed
  USER[$name]=$user
  SYSTEM[$name]=$system
done <"$WORK/times"
for name in "${!FAILED[@]}"; do
  [[ ${FAILED[$name]} == 0 ]] || note "warning: $name ended with a non-zero status in ${FAILED[$name]} runs"
done

# ---- memory and system calls -----------------------------------------------------------------

# Peak resident memory of venko over the tree, in KiB.
peak_kib() {
  if [[ -x /usr/bin/time ]]; then
    : >"$WORK/peak"
    (cd -- "$TREE" && VENKO_DRIVES="A=$TREE" TZ=UTC \
      /usr/bin/time -f %M -o "$WORK/peak" "$VENKO" "$@" </dev/null >/dev/null 2>/dev/null) || true
    tail -n 1 -- "$WORK/peak"
  else
    (cd -- "$TREE" && VENKO_DRIVES="A=$TREE" TZ=UTC \
      python3 "$SCRIPT_DIR/bench_timer.py" maxrss "$VENKO" "$@" 2>/dev/null) || true
  fi
}

# Runs venko under strace over drive A = $1; prints "TOTAL STATS"; keeps the summary in $2.
strace_venko() {
  local drive=$1 summary=$2; shift 2
  (cd -- "$drive" && VENKO_DRIVES="A=$drive" TZ=UTC \
    strace -c -f -o "$summary" "$VENKO" "$@" </dev/null >/dev/null 2>/dev/null) || true
  strace_counts "$summary"
}

if [[ $VENKO_OK == 1 ]]; then
  PEAK_NAMES=$(peak_kib -O '*.C')
  PEAK_LINES=$(peak_kib '*.C')
  HAVE_STRACE=0
  if [[ $USE_STRACE == 1 ]] && ensure_strace; then
    HAVE_STRACE=1
    read -r START_NAMES START_NAMES_STATS < <(strace_venko "$EMPTY" "$WORK/st.empty.names" -O '*.C')
    read -r START_LINES START_LINES_STATS < <(strace_venko "$EMPTY" "$WORK/st.empty.lines" '*.C')
    read -r TOTAL_NAMES STATS_NAMES < <(strace_venko "$TREE" "$WORK/st.tree.names" -O '*.C')
    read -r TOTAL_LINES STATS_LINES < <(strace_venko "$TREE" "$WORK/st.tree.lines" '*.C')
    if [[ $START_NAMES == 0 || $TOTAL_NAMES == 0 ]]; then
      note "strace counted no calls (is ptrace allowed here?); the system-call count is skipped"
      HAVE_STRACE=0
    fi
    WALK_STATS_NAMES=$((STATS_NAMES - START_NAMES_STATS))
    WALK_STATS_LINES=$((STATS_LINES - START_LINES_STATS))
    # Per folder: every call beyond start-up but the stats of reported files, counted on their own.
    PER_FOLDER_NAMES=$(ratio "$((TOTAL_NAMES - START_NAMES - WALK_STATS_NAMES))" "$FOLDERS")
    PER_FOLDER_LINES=$(ratio "$((TOTAL_LINES - START_LINES - WALK_STATS_LINES))" "$FOLDERS")
    ALL_PER_FOLDER_NAMES=$(ratio "$((TOTAL_NAMES - START_NAMES))" "$FOLDERS")
    ALL_PER_FOLDER_LINES=$(ratio "$((TOTAL_LINES - START_LINES))" "$FOLDERS")
  fi
fi

# ---- report ----------------------------------------------------------------------------------

row() { printf '  %-40s %-10s %-20s %s\n' "$@"; }

echo
echo "Walk benchmark: $TREE"
echo "  $TREE_FILES files, $FOLDERS folders below the root, $FIND_COUNT named *.c; $ROUNDS rounds, medians"
echo
timing() { printf '  %-40s %9s s  (user %s s, system %s s)\n' "$1" "${MEDIAN[$2]}" "${USER[$2]}" "${SYSTEM[$2]}"; }
echo "  median wall-clock time, and CPU time of the child"
timing "find TREE -iname '*.c'" find_names
timing "find TREE -iname '*.c' -printf ..." find_lines
if [[ $VENKO_OK == 0 ]]; then
  echo
  echo "  venko was not measured."
  [[ $FIND_ONLY == 1 ]] && exit 0
  exit 2
fi
RATIO_NAMES=$(ratio "${MEDIAN[venko_names]}" "${MEDIAN[find_names]}")
RATIO_LINES=$(ratio "${MEDIAN[venko_lines]}" "${MEDIAN[find_lines]}")
timing "venko -O '*.C'" venko_names
timing "venko '*.C'" venko_lines
echo "  venko: $VENKO"
if [[ $HAVE_STRACE == 1 ]]; then
  echo
  echo "  system calls (strace -c -f):          -O '*.C'        '*.C'"
  printf '    %-34s %-15s %s\n' "start-up, empty drive" "$START_NAMES" "$START_LINES" \
    "whole walk" "$TOTAL_NAMES" "$TOTAL_LINES" \
    "stat family beyond start-up" "$WALK_STATS_NAMES" "$WALK_STATS_LINES" \
    "per folder beyond start-up, all" "$ALL_PER_FOLDER_NAMES" "$ALL_PER_FOLDER_LINES" \
    "per folder, without stats" "$PER_FOLDER_NAMES" "$PER_FOLDER_LINES"
  echo "    most frequent (-O):   $(strace_top "$WORK/st.tree.names")"
  echo "    most frequent ('*.C'): $(strace_top "$WORK/st.tree.lines")"
fi

MISSED=0
echo
row "goal" "measured" "target" "result"
report() {  # label, measured, operator, target, target text
  local result
  result=$(check "$2" "$3" "$4")
  [[ $result != MISSED ]] || MISSED=1
  row "$1" "$2" "$3 $5" "$result"
}
report "matches: venko -O paths = find's" "$NAMES_COUNT" "=" "$FIND_COUNT" "$FIND_COUNT"
report "matches: venko paths = find's" "$LINES_COUNT" "=" "$FIND_COUNT" "$FIND_COUNT"
report "time: venko -O / find" "$RATIO_NAMES" "<=" 0.75 0.75
report "time: venko / find -printf" "$RATIO_LINES" "<=" 0.75 0.75
report "peak memory: venko -O (KiB)" "${PEAK_NAMES:--}" "<" 16384 "16384 (16 MiB)"
report "peak memory: venko (KiB)" "${PEAK_LINES:--}" "<" 16384 "16384 (16 MiB)"
if [[ $HAVE_STRACE == 1 ]]; then
  report "calls per folder, no stats: -O" "$PER_FOLDER_NAMES" "<=" 4.5 4.5
  report "calls per folder, no stats: '*.C'" "$PER_FOLDER_LINES" "<=" 4.5 4.5
  report "stat calls: -O (<= reported files)" "$WALK_STATS_NAMES" "<=" "$NAMES_COUNT" "$NAMES_COUNT"
  report "stat calls: '*.C' (<= reported files)" "$WALK_STATS_LINES" "<=" "$LINES_COUNT" "$LINES_COUNT"
else
  row "system calls" "-" "" "skipped"
fi

if [[ $COUNT_STATUS != ok ]]; then
  note "venko's match count differs from find's: the walk did not see the tree as find does"
  exit 1
fi
if [[ $STRICT == 1 && $MISSED == 1 ]]; then
  exit 3
fi
exit 0
