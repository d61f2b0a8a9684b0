#!/usr/bin/env bash
# How `tavrello batch` scales: the wall time of the same 30 pairs (the sample pairs of
# examples/ and the real pairs of tests/data/real/, three times over) with --jobs 1 and
# with --jobs J (15, or the usable cores when fewer), and a plain `xargs -P J` over
# single `tavrello compare`s in the same run. Throughput against linear is
# T(1) / (J x T(J)) (target at least 0.6); batch against xargs is T(xargs) / T(J)
# (target at least 0.9). Median of alternating runs; resolution 3 (2000 x 1500).
# Usage: bench/bench_batch.sh BUILD_DIR. BATCH_BENCH_RUNS changes the count (default 3).
set -euo pipefail
build=${1:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
runs=${BATCH_BENCH_RUNS:-3}
tavrello=$(cd "$build/bin" && pwd)/tavrello
if [ ! -x "$tavrello" ]; then
  echo "bench_batch: $tavrello is missing; build the tavrello target" >&2
  exit 1
fi
cores=$(nproc)
jobs=$((cores < 15 ? cores : 15))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config TEMP=$work/temp
mkdir -p "$TEMP"

# 30 pairs: A/rN/<name> against B/rN/<name>.
pairs=()
for kind in pdf svg dxf bmp; do
  pairs+=("$repo/examples/bracket_A.$kind|$repo/examples/bracket_B.$kind|bracket_$kind.$kind")
done
for d in "$repo"/tests/data/real/*/; do
  a=$(ls "$d"A_* 2>/dev/null | head -1 || true) b=$(ls "$d"B_* 2>/dev/null | head -1 || true)
  [ -n "$a" ] && [ -n "$b" ] || continue
  pairs+=("$a|$b|$(basename "$d").${a##*.}")
done
n=0
for r in 1 2 3; do
  for p in "${pairs[@]}"; do
    IFS='|' read -r a b name <<<"$p"
    mkdir -p "$work/A/r$r" "$work/B/r$r"
    cp "$a" "$work/A/r$r/$name"
    cp "$b" "$work/B/r$r/$name"
    echo "$work/xargs/r$r/${name%.*} $work/A/r$r/$name $work/B/r$r/$name" >>"$work/list"
    n=$((n + 1))
  done
done

ms() { # wall time of "$@" in milliseconds; exit codes 0 and 1 both count as done
  local t0 t1 rc
  t0=$(date +%s%N)
  set +e
  "$@" >/dev/null 2>&1
  rc=$?
  set -e
  t1=$(date +%s%N)
  if [ $rc -ge 2 ]; then echo "bench_batch: failed ($rc): $*" >&2; exit 1; fi
  echo $(((t1 - t0) / 1000000))
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# The output of the run before is removed before the clock starts: removing a few
# hundred megabytes of files whose writeback is under way waits for the disk, and
# timed with the run it was a third of what --jobs 15 seemed to take.
clean() {
  rm -rf "$work/out" "$work/xargs"
  mkdir -p "$work/xargs/r1" "$work/xargs/r2" "$work/xargs/r3"
}
batch() {
  # The CPU time of the batch and its compares (user + system), to tell work that grows
  # with the jobs from waiting: 'cpu.N' gets a line a run.
  local rc
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -a -o "$work/cpu.$1" -f '%U %S' \
      "$tavrello" batch "$work/A" "$work/B" --results "$work/out" --resolution 3 --jobs "$1"
    rc=$?
  else
    "$tavrello" batch "$work/A" "$work/B" --results "$work/out" --resolution 3 --jobs "$1"
    rc=$?
  fi
  # The slowest pair of a run of one job, from its rows' seconds.
  if [ "$1" = 1 ]; then
    python3 -c 'import json,sys; print(int(1000 * max(r["seconds"] or 0 for r in json.load(open(sys.argv[1]))["rows"])))' \
      "$work/out/batch.json" >>"$work/slowest"
  fi
  return $rc
}
by_xargs() {
  # compare exits 1 for pairs that differ, which xargs reports as 123: that is done.
  xargs -P "$jobs" -n 3 "$tavrello" compare --resolution 3 --json --results <"$work/list" || [ $? -eq 123 ]
}

load0=$(cut -d' ' -f1-3 /proc/loadavg)
clean
batch "$jobs" >/dev/null 2>&1 || true # warm-up
one=() many=() plain=()
for ((i = 0; i < runs; i++)); do
  clean
  one+=("$(ms batch 1)")
  clean
  many+=("$(ms batch "$jobs")")
  clean
  plain+=("$(ms by_xargs)")
done
t1=$(median "${one[@]}") tj=$(median "${many[@]}") tx=$(median "${plain[@]}")
# Other work on the machine takes cores from the 15 jobs: say how much there was.
echo "$n pairs, $cores usable cores, $jobs jobs, median of $runs; load average before and after: $load0 / $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-28s %8s\n' "run" "ms"
printf '%-28s %8s\n' "batch --jobs 1" "$t1" "batch --jobs $jobs" "$tj" "xargs -P $jobs compare" "$tx"
slowest=$(median $(cat "$work/slowest"))
cpu() { [ -f "$work/cpu.$1" ] && median $(grep -E '^[0-9.]+ [0-9.]+$' "$work/cpu.$1" | awk '{printf "%d\n", 1000 * ($1 + $2)}'); }
if [ -f "$work/cpu.1" ]; then
  printf '%-28s %8s\n' "CPU time, --jobs 1" "$(cpu 1)" "CPU time, --jobs $jobs" "$(cpu "$jobs")"
fi
printf '%-28s %8s\n' "slowest pair alone" "$slowest"
awk -v t1="$t1" -v tj="$tj" -v tx="$tx" -v j="$jobs" -v s="$slowest" 'BEGIN {
  floor = (s > t1 / j) ? s : t1 / j
  printf "floor max(slowest, T(1)/%d): %d ms; T(%d) against it: %.2f\n", j, floor, j, floor / tj
  printf "throughput against linear: %.2f (target >= 0.6)\n", t1 / (j * tj)
  printf "batch against xargs -P:    %.2f (target >= 0.9)\n", tx / tj
}'
