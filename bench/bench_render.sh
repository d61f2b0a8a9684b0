#!/usr/bin/env bash
# Whole-process wall time of `tavrello render DRAWING --size 4500x3375` against the
# floor for the same picture: for PDF `pdftoppm -aa no -aaVector no -singlefile -r R`
# to PPM (R the resolution our fit uses), for SVG a small program that draws the file
# with librsvg into an RGB24 cairo surface of that size and encodes nothing
# (bench/rsvg_render_reference.c). Median of 5 alternating warm runs, all output into
# one folder. Target: ratio <= 1.2.
# Usage: bench/bench_render.sh BUILD_DIR. RENDER_BENCH_RUNS changes the count of runs.
set -euo pipefail
build=${1:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
runs=${RENDER_BENCH_RUNS:-5}
width=4500 height=3375
tavrello=$build/bin/tavrello
if [ ! -x "$tavrello" ]; then
  echo "bench_render: $tavrello is missing; build the tavrello target" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/rsvg_render_reference" "$here/rsvg_render_reference.c" \
  $(pkg-config --cflags --libs librsvg-2.0 cairo gio-2.0)

seconds() { # runs "$@" and prints its wall time in seconds
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "bench_render: failed: $*" >&2; exit 1; }
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# The resolution in dpi at which a page of w x h points fits into width x height.
fit_dpi() {
  "$tavrello" sheets --json "$1" | /usr/bin/python3 -c "
import json, sys
s = json.load(sys.stdin)['sheets'][0]
print(72 * min($width / s['width'], $height / s['height']))"
}

compare() { # label, our command, reference command
  local label=$1
  shift
  local ours=() ref=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  ref=("$@")
  seconds "${ours[@]}" >/dev/null # warm-up
  seconds "${ref[@]}" >/dev/null
  local o=() r=()
  for ((i = 0; i < runs; i++)); do
    o+=("$(seconds "${ours[@]}")")
    r+=("$(seconds "${ref[@]}")")
  done
  local mo mr
  mo=$(median "${o[@]}")
  mr=$(median "${r[@]}")
  # The load average beside each figure: other work on the machine moves the ratio
  # more than most changes to the renderer do.
  printf 'bench_render: %-44s ours %7.3f s  reference %7.3f s  ratio %.3f (target <= 1.2)  load %s\n' \
    "$label" "$mo" "$mr" "$(echo "$mo / $mr" | bc -l)" "$(cut -d' ' -f1 /proc/loadavg)"
}

real=$repo/tests/data/real
for pdf in "$repo/examples/bracket_A.pdf" "$real"/pdf-sheet-holes-moved/A_*.pdf "$real"/pdf-schematic-two-pages/A_*.pdf; do
  [ -f "$pdf" ] || continue
  dpi=$(fit_dpi "$pdf")
  compare "$(basename "$pdf") (pdftoppm -r $(printf %.2f "$dpi"))" \
    "$tavrello" render "$pdf" --size ${width}x${height} -o "$work/ours.bmp" -- \
    pdftoppm -aa no -aaVector no -singlefile -r "$dpi" "$pdf" "$work/pdftoppm"
done
for svg in "$repo/examples/bracket_A.svg" "$real"/svg-clamp-holes/A_*.svg "$real"/svg-bulkhead-hole/A_*.svg; do
  [ -f "$svg" ] || continue
  compare "$(basename "$svg") (librsvg into cairo)" \
    "$tavrello" render "$svg" --size ${width}x${height} -o "$work/ours.bmp" -- \
    "$work/rsvg_render_reference" "$svg" $width $height
done
