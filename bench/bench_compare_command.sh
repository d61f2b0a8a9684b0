#!/usr/bin/env bash
# Whole-process wall time of `tavrello compare A B --results BASE` on the sample pairs
# at resolution 3 (2000 x 1500) and 8 (4500 x 3375), against the same work done by the
# separate tools: `tavrello render` of both drawings plus `tavrello diff-bitmaps` of the
# two renderings. compare does more (it pairs the sheets and writes the three result
# files), so the ratio says what those cost. Median of 5 warm runs each.
# Usage: bench/bench_compare_command.sh BUILD_DIR. COMPARE_BENCH_RUNS changes the count.
set -euo pipefail
build=${1:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
runs=${COMPARE_BENCH_RUNS:-5}
tavrello=$build/bin/tavrello
if [ ! -x "$tavrello" ]; then
  echo "bench_compare_command: $tavrello is missing; build the tavrello target" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config TEMP=$work

seconds() { # wall time of "$@" in seconds; exit codes 0 and 1 both count as done
  local t0 t1 rc
  t0=$(date +%s%N)
  set +e
  "$@" >/dev/null 2>&1
  rc=$?
  set -e
  t1=$(date +%s%N)
  if [ $rc -ge 2 ]; then echo "bench_compare_command: failed ($rc): $*" >&2; exit 1; fi
  echo $(( (t1 - t0) / 1000000 ))
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
separate() {
  "$tavrello" render "$1" --resolution "$3" -o "$work/a.bmp" &&
    "$tavrello" render "$2" --resolution "$3" -o "$work/b.bmp" &&
    { "$tavrello" diff-bitmaps "$work/a.bmp" "$work/b.bmp" || [ $? -eq 1 ]; }
}

printf '%-5s %-4s %12s %12s %7s\n' kind res "compare ms" "separate ms" ratio
for kind in pdf svg dxf; do
  a=$repo/examples/bracket_A.$kind b=$repo/examples/bracket_B.$kind
  [ -f "$a" ] || continue
  for res in 3 8; do
    c=() s=()
    seconds "$tavrello" compare "$a" "$b" --results "$work/job" --resolution $res >/dev/null # warm-up
    for ((i = 0; i < runs; i++)); do
      c+=("$(seconds "$tavrello" compare "$a" "$b" --results "$work/job" --resolution $res)")
      s+=("$(seconds separate "$a" "$b" $res)")
    done
    mc=$(median "${c[@]}") ms=$(median "${s[@]}")
    printf '%-5s %-4s %12s %12s %7s\n' $kind $res "$mc" "$ms" \
      "$(awk -v c="$mc" -v s="$ms" 'BEGIN {printf "%.2f", c / s}')"
  done
done
