#!/usr/bin/env bash
# Whole-process wall time of `tavrello render DRAWING --size 4500x3375 -o OUT.png`
# against the same render to OUT.bmp, and the size of both files: what reading the
# rendering back and compressing it adds to a render. Median of 5 alternating warm
# runs. Target: the PNG adds at most 0.15 s at this size (15 megapixels).
# Usage: bench/bench_render_png.sh BUILD_DIR. RENDER_BENCH_RUNS changes the count of runs.
set -euo pipefail
build=${1:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
runs=${RENDER_BENCH_RUNS:-5}
tavrello=$build/bin/tavrello
if [ ! -x "$tavrello" ]; then
  echo "bench_render_png: $tavrello is missing; build the tavrello target" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "bench_render_png: failed: $*" >&2; exit 1; }
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

printf '| drawing | BMP s | PNG s | PNG adds s | BMP MB | PNG KB |\n|---|---|---|---|---|---|\n'
for drawing in "$repo/examples/bracket_A.pdf" "$repo/tests/data/real/pdf-sheet-holes-moved/A_frame_gantry_9345a5b.pdf" \
  "$repo/tests/data/real/dxf-panel-hole-diameter/A_16n-131-top_25421ec.dxf"; do
  bmp=(env XDG_CONFIG_HOME="$work" "$tavrello" render "$drawing" --size 4500x3375 -o "$work/out.bmp")
  png=(env XDG_CONFIG_HOME="$work" "$tavrello" render "$drawing" --size 4500x3375 -o "$work/out.png")
  seconds "${bmp[@]}" >/dev/null
  seconds "${png[@]}" >/dev/null
  b=() p=()
  for ((i = 0; i < runs; i++)); do
    b+=("$(seconds "${bmp[@]}")")
    p+=("$(seconds "${png[@]}")")
  done
  mb=$(median "${b[@]}") mp=$(median "${p[@]}")
  printf '| %s | %.3f | %.3f | %.3f | %.1f | %d |\n' "$(basename "$drawing")" "$mb" "$mp" "$(echo "$mp - $mb" | bc -l)" \
    "$(echo "$(stat -c %s "$work/out.bmp") / 1000000" | bc -l)" "$(($(stat -c %s "$work/out.png") / 1000))"
done
