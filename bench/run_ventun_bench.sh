#!/usr/bin/env bash
# Times ventun on a copy of the real finder: a customization with a record area filled close
# to its limit, and an initialisation, each including the write beside the finder, its fsync
# and the rename.
#   bench/run_ventun_bench.sh --ventun build/ventun --venko build/venko [--rounds N]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
ventun="" venko="" rounds=30
while [ $# -gt 0 ]; do
  case $1 in
    --ventun) ventun=$2; shift 2 ;;
    --venko) venko=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) echo "usage: $0 --ventun PATH --venko PATH [--rounds N]" >&2; exit 1 ;;
  esac
done
[ -x "$ventun" ] && [ -x "$venko" ] || { echo "$0: --ventun and --venko must name the built programs" >&2; exit 1; }
ventun=$(cd "$(dirname "$ventun")" && pwd)/$(basename "$ventun")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$venko" "$work/venko"
{
  echo "set {"; echo "editor = vi"; echo "notchar = !"; echo "}"
  echo "command [rp] {"
  for i in $(seq 1 120); do echo "*.X$i, *.Y$i = vz \$f"; done
  echo "}"
} > "$work/Venko2.cfg"
echo "finder: $(stat -c %s "$work/venko") bytes; times in seconds:"
cd "$work"
python3 "$here/bench_timer.py" rounds "$rounds" -- customize "$ventun" ';' initialise "$ventun" -i
