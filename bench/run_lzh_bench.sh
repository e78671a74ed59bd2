#!/usr/bin/env bash
# The archive benchmark: `venko -L '*.LZH'` over a folder of LZH archives (copies of the
# corpus beside the source tree) against listing each archive with Debian's lhasa, the way a
# user scripts it: `for f in *.lzh; do lha l "$f"; done`. Reports both times, the ratio, and
# venko's system calls per archive (strace -c). See README.md.
set -euo pipefail

SCRIPT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO_DIR=$(cd "$SCRIPT_DIR/.." && pwd)

usage() {
  cat <<EOF
Usage: $(basename "$0") [options]
  --copies N     copies of every corpus file (default 9: 1080 archives)
  --rounds N     timed rounds, the median is reported (default 5)
  --venko PATH   the venko binary (default: \$VENKO_BIN, else build-bench/venko, else build/venko)
  --corpus DIR   the archive corpus (default: shared/lzh-corpus beside the source tree)
  --no-strace    skip the system-call count
  -h, --help     this text
Exit status: 0 done, 1 failure (bad usage, a tool missing, venko did not report every archive).
EOF
}

die() { echo "run_lzh_bench.sh: $*" >&2; exit 1; }
need_number() { [[ $# -ge 2 && $2 =~ ^[0-9]+$ && $2 -gt 0 ]] || die "option $1 needs a whole number"; }

COPIES=9
ROUNDS=5
VENKO=${VENKO_BIN:-}
CORPUS=""
USE_STRACE=1
while [[ $# -gt 0 ]]; do
  case $1 in
    --copies) need_number "$@"; COPIES=$2; shift 2 ;;
    --rounds) need_number "$@"; ROUNDS=$2; shift 2 ;;
    --venko) [[ $# -ge 2 ]] || die "--venko needs a path"; VENKO=$2; shift 2 ;;
    --corpus) [[ $# -ge 2 ]] || die "--corpus needs a folder"; CORPUS=$2; shift 2 ;;
    --no-strace) USE_STRACE=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 1 ;;
  esac
done

if [[ -z $CORPUS ]]; then
  for at in "$REPO_DIR/.." "$REPO_DIR/../.."; do
    [[ -d $at/shared/lzh-corpus ]] && { CORPUS=$(cd "$at/shared/lzh-corpus" && pwd); break; }
  done
fi
[[ -n $CORPUS && -d $CORPUS ]] || die "no archive corpus (../shared/lzh-corpus beside the source tree, or --corpus)"
if [[ -z $VENKO ]]; then
  for candidate in "$REPO_DIR/build-bench/venko" "$REPO_DIR/build/venko"; do
    [[ -x $candidate ]] && { VENKO=$candidate; break; }
  done
fi
[[ -n $VENKO && -x $VENKO ]] || die "no venko binary (build it, or give --venko)"
VENKO=$(cd "$(dirname "$VENKO")" && pwd)/$(basename "$VENKO")

install_missing() {  # command package
  command -v "$1" >/dev/null && return 0
  [[ $(id -u) -eq 0 ]] || die "$1 is missing (apt-get install $2)"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$2" >/dev/null
}
install_missing lha lhasa
[[ $USE_STRACE -eq 0 ]] || install_missing strace strace

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
ARCHIVES="$WORK/archives"
mkdir "$ARCHIVES"
n=0
for copy in $(seq 1 "$COPIES"); do
  for f in "$CORPUS"/*; do
    case $f in *.tsv|*.md) continue ;; esac
    n=$((n + 1))
    cp "$f" "$ARCHIVES/$(printf 'c%05d.lzh' "$n")"
  done
done

# The environment is set for the timer, not through env(1) per run: the figure is venko's
# alone, as a shell starts it (an env in front would cost one more exec, about 1.3 ms, in every
# run). venko runs with its default read-ahead threads; in a folder without sub-folders no
# worker starts.
run_env=(LC_ALL=C.UTF-8 TZ=UTC "VENKO_DRIVES=A=$ARCHIVES")
venko_cmd=("$VENKO" -L '*.LZH')
lha_cmd=(bash -c 'for f in *.lzh; do lha l "$f"; done')

cd "$ARCHIVES"
# Warm the cache and check that venko reported every archive.
reported=$(env "${run_env[@]}" "${venko_cmd[@]}" </dev/null | grep -c '^A:\\C[0-9]*\.LZH' || true)
[[ $reported -eq $n ]] || die "venko reported $reported of $n archives"
"${lha_cmd[@]}" >/dev/null 2>&1 </dev/null || true

echo "archives: $n (corpus $CORPUS, $COPIES copies); processors: $(nproc)"
echo "venko: $VENKO"
echo "lhasa: $(lha 2>&1 | head -n 1 || true)"
timings=$(env "${run_env[@]}" python3 "$SCRIPT_DIR/bench_timer.py" rounds "$ROUNDS" -- \
  venko "${venko_cmd[@]}" ';' lha-loop "${lha_cmd[@]}")
echo "$timings" | awk '{ printf "%-10s median %.4f s  (min %.4f, max %.4f, user %.4f, system %.4f)\n", $1, $2, $3, $4, $6, $7 }'
venko_time=$(echo "$timings" | awk '$1 == "venko" { print $2 }')
lha_time=$(echo "$timings" | awk '$1 == "lha-loop" { print $2 }')
python3 -c "import sys; v, l = float(sys.argv[1]), float(sys.argv[2]); print(f'ratio lha-loop / venko: {l / v:.1f}x (goal >= 150x)')" "$venko_time" "$lha_time"

if [[ $USE_STRACE -eq 1 ]]; then
  # The calls per archive: a run over the archives less a run over an empty drive (start-up).
  mkdir "$WORK/empty"
  count_calls() {  # drive-folder -> "name count" lines
    env LC_ALL=C.UTF-8 TZ=UTC "VENKO_DRIVES=A=$1" strace -f -c -o "$WORK/strace.txt" \
      "$VENKO" -L '*.LZH' </dev/null >/dev/null
    awk '$1 ~ /^[0-9.]+$/ && $NF != "total" { print $NF, $4 }' "$WORK/strace.txt"
  }
  count_calls "$ARCHIVES" > "$WORK/full.txt"
  count_calls "$WORK/empty" > "$WORK/base.txt"
  echo "venko's system calls per archive (a run over the archives less a run over an empty drive):"
  python3 - "$WORK/full.txt" "$WORK/base.txt" "$n" <<'PY'
import sys
def load(path):
    counts = {}
    for line in open(path):
        name, count = line.split()
        counts[name] = counts.get(name, 0) + int(count)
    return counts
full, base, n = load(sys.argv[1]), load(sys.argv[2]), int(sys.argv[3])
total = 0
for name in sorted(full, key=lambda k: -(full[k] - base.get(k, 0))):
    extra = full[name] - base.get(name, 0)
    if extra > 0:
        total += extra
        print(f"  {name:<12} {extra / n:6.2f}")
print(f"  {'all':<12} {total / n:6.2f}")
PY
fi
