#!/usr/bin/env bash
# Whole-process wall time of drawing a DXF sheet at 4500 x 3375, ours against ezdxf:
# median of 5 alternating warm runs, for the largest real DXF drawing and for a
# generated drawing of 50,000 entities (bench/make_dxf_50k.py, fixed seed).
# Usage: bench/bench_dxf.sh BUILD_DIR. DXF_BENCH_RUNS changes the count of runs,
# DXF_BENCH_FILES (paths separated by spaces) the drawings.
set -euo pipefail
build=${1:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
runs=${DXF_BENCH_RUNS:-5}
size=4500x3375
# `tavrello render` when it is built; the DXF test tool (same reader and renderer) else.
if [ -x "$build/bin/tavrello" ] && "$build/bin/tavrello" render --help >/dev/null 2>&1; then
  ours_cmd() { "$build/bin/tavrello" render "$1" --size "$size" -o "$2"; }
  ours_name="tavrello render"
elif [ -x "$build/bin/dxf_render" ]; then
  ours_cmd() { "$build/bin/dxf_render" "$1" "$2" "$size"; }
  ours_name="dxf_render"
else
  echo "bench_dxf: neither $build/bin/tavrello nor $build/bin/dxf_render is built" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/make_dxf_50k.py" "$work/generated_50k.dxf"
cache=${TAVRELLO_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tavrello}/librecad-data/usr/share/librecad/library
largest=$(ls -S "$repo"/tests/data/real/*/*.dxf "$cache"/misc/screw.dxf "$cache"/misc/t-part.dxf \
  "$cache"/misc/a3.dxf "$cache"/elektro/relay/tn_3ph.dxf 2>/dev/null | head -1)

# ezdxf's pillow backend needs matplotlib for text; without it, text is left out (-t 0)
# through a stand-in for its text renderer, which makes ezdxf a little faster, not slower.
if /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
  ez=(/usr/bin/python3 -m ezdxf)
  textmode=3
else
  stub=$(sed -n "/^EZDXF_WITHOUT_MATPLOTLIB = r'''/,/^'''/p" "$repo/tests/dxf/dxf_vs_ezdxf.py" | sed '1d;$d')
  ez=(/usr/bin/python3 -c "$stub")
  textmode=0
  echo "bench_dxf: note: matplotlib is missing, so ezdxf runs without text (-t 0)"
fi

seconds() { # runs "$@" and prints its wall time in seconds
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "bench_dxf: failed: $*" >&2; exit 1; }
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

files=("$largest" "$work/generated_50k.dxf")
if [ -n "${DXF_BENCH_FILES:-}" ]; then
  read -r -a files <<<"$DXF_BENCH_FILES" # other drawings, for a quick look
fi
for f in "${files[@]}"; do
  run_ours=(ours_cmd "$f" "$work/ours.bmp")
  run_ez=("${ez[@]}" pillow -l Model -i "$size" -b FFFFFF -r 1 -m 0 -t "$textmode" -o "$work/ezdxf.png" "$f")
  seconds "${run_ours[@]}" >/dev/null # warm-up
  seconds "${run_ez[@]}" >/dev/null
  o=() e=()
  for ((i = 0; i < runs; i++)); do
    o+=("$(seconds "${run_ours[@]}")")
    e+=("$(seconds "${run_ez[@]}")")
  done
  mo=$(median "${o[@]}")
  me=$(median "${e[@]}")
  printf 'bench_dxf: %-28s %s %8.3f s  ezdxf %8.3f s  ratio %.3f (target <= 0.1)\n' \
    "$(basename "$f")" "$ours_name" "$mo" "$me" "$(awk -v a="$mo" -v b="$me" 'BEGIN { print a / b }')"
done
