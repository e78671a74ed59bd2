#!/usr/bin/env bash
# The image walk benchmark: the test images of scripts/make-disk-images (a 1.25 MB 2HD floppy
# in every container) and a 40 MB FAT16 volume of 2,000 files in 40 folders made with mtools,
# each opened and walked in process.
#   run_image_bench.sh --bench PATH
set -euo pipefail
bench=""
while [ $# -gt 0 ]; do
  case "$1" in
    --bench) bench="$2"; shift 2 ;;
    *) echo "usage: $0 --bench PATH" >&2; exit 2 ;;
  esac
done
top="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$top/scripts/make-disk-images" "$work/img"
mkfs.fat -C -F 16 -S 512 -s 4 -a --invariant "$work/big.img" 40960 >/dev/null
for d in $(seq 1 40); do
  mkdir -p "$work/src/D$d"
  for f in $(seq 1 50); do echo "file $d $f" > "$work/src/D$d/F$f.TXT"; done
done
MTOOLS_NO_VFAT=1 MTOOLSRC=/dev/null mcopy -s -i "$work/big.img" "$work/src"/* ::
echo "cores: $(nproc)"
"$bench" "$work"/img/floppy.hdm "$work"/img/floppy.fdi "$work"/img/floppy.d88 "$work"/img/floppy.nfd \
  "$work"/img/hd.hdi "$work/big.img"
