#!/usr/bin/env bash
# Whole-process wall time of `tavrello compare A B --results BASE` on the sample pairs
# at resolution 3 (2000 x 1500) and 8 (4500 x 3375), side by side in one run with
#   - its parts: `tavrello render` of both drawings and `tavrello diff-bitmaps` of the
#     two renderings (compare does more: it also pairs the sheets, finds the change
#     regions and checks for a shift, and writes three result files where the parts
#     write two renderings and read them back);
#   - the peers' pipeline: `pdftoppm -aa no -aaVector no -scale-to-x W -scale-to-y H`
#     (PDF) or `rsvg-convert -w W -h H` (SVG) of both drawings to PNG, then `odiff`
#     with a diff image. odiff comes from npm's odiff-bin, installed into the build
#     tree: `npm install --prefix build/peers odiff-bin` (or set ODIFF); without it the
#     peers are left out, and the script says so.
# Compare writes three result files where the parts write two, and replacing a file
# costs ext4 a flush of it in the rename (its guard against empty files after a crash),
# which on a busy disk is most of a fast rendering's time; so "parts+1" is the parts plus
# one more such file, written from the page cache and renamed over the one before, for
# a ratio of like with like.
# Runs alternate (compare, parts, parts+1, peers, compare, ...), and each figure is the median of
# its runs. The peak resident memory of compare (GNU time's maximum RSS, the largest of
# its runs) is printed against its target: the three images of a set plus 40 MB.
# Usage: bench/bench_compare_command.sh BUILD_DIR. COMPARE_BENCH_RUNS changes the
# count (default 7).
set -euo pipefail
build=${1:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
runs=${COMPARE_BENCH_RUNS:-7}
tavrello=$build/bin/tavrello
if [ ! -x "$tavrello" ]; then
  echo "bench_compare_command: $tavrello is missing; build the tavrello target" >&2
  exit 1
fi
odiff=${ODIFF:-$repo/build/peers/node_modules/.bin/odiff}
if [ ! -x "$odiff" ]; then
  echo "bench_compare_command: odiff is not installed, so the peers' pipeline is left out" \
    "(npm install --prefix $repo/build/peers odiff-bin)" >&2
  odiff=
fi
gnutime=/usr/bin/time
[ -x "$gnutime" ] || gnutime=
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config TEMP=$work

ms() { # wall time of "$@" in ms; exit codes 0, 1 (differences) and odiff's 21, 22 count as done
  local t0 t1 rc
  t0=$(date +%s%N)
  set +e
  "$@" >/dev/null 2>&1
  rc=$?
  set -e
  t1=$(date +%s%N)
  case $rc in 0 | 1 | 21 | 22) ;; *)
    echo "bench_compare_command: failed ($rc): $*" >&2
    exit 1
    ;;
  esac
  echo $(((t1 - t0) / 1000000))
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
parts() { # drawing1 drawing2 resolution
  "$tavrello" render "$1" --resolution "$3" -o "$work/a.bmp" &&
    "$tavrello" render "$2" --resolution "$3" -o "$work/b.bmp" &&
    { "$tavrello" diff-bitmaps "$work/a.bmp" "$work/b.bmp" || [ $? -eq 1 ]; }
}
partsAndAFile() { # the parts, then a third file of the same size put in place as compare puts its own
  parts "$@" && cp "$work/b.bmp" "$work/c.tmp" && mv -f "$work/c.tmp" "$work/c.bmp"
}
peers() { # kind drawing1 drawing2 width height
  if [ "$1" = pdf ]; then
    pdftoppm -aa no -aaVector no -scale-to-x "$4" -scale-to-y "$5" -singlefile -png "$2" "$work/pa"
    pdftoppm -aa no -aaVector no -scale-to-x "$4" -scale-to-y "$5" -singlefile -png "$3" "$work/pb"
  else
    rsvg-convert -w "$4" -h "$5" "$2" -o "$work/pa.png"
    rsvg-convert -w "$4" -h "$5" "$3" -o "$work/pb.png"
  fi
  "$odiff" "$work/pa.png" "$work/pb.png" "$work/pd.png"
}
peakKb() { # the maximum resident set of "$@" in KiB
  "$gnutime" -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/rss"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-5s %-4s %8s %8s %6s %8s %6s %8s %6s %8s %8s\n' kind res "compare" "parts" ratio "parts+1" ratio \
  "peers" ratio "peak MB" "target"
for kind in pdf svg dxf; do
  a=$repo/examples/bracket_A.$kind b=$repo/examples/bracket_B.$kind
  [ -f "$a" ] || continue
  for res in 3 8; do
    case $res in 3) w=2000 h=1500 ;; 8) w=4500 h=3375 ;; esac
    c=() s=() s1=() p=() peak=0
    ms "$tavrello" compare "$a" "$b" --results "$work/job" --resolution $res >/dev/null # warm-up
    for ((i = 0; i < runs; i++)); do
      c+=("$(ms "$tavrello" compare "$a" "$b" --results "$work/job" --resolution $res)")
      s+=("$(ms parts "$a" "$b" $res)")
      s1+=("$(ms partsAndAFile "$a" "$b" $res)")
      if [ -n "$odiff" ] && [ $kind != dxf ]; then
        p+=("$(ms peers $kind "$a" "$b" $w $h)")
      fi
      if [ -n "$gnutime" ] && [ $res = 8 ]; then
        kb=$(peakKb "$tavrello" compare "$a" "$b" --results "$work/job" --resolution $res)
        [ "$kb" -gt "$peak" ] && peak=$kb
      fi
    done
    mc=$(median "${c[@]}") msep=$(median "${s[@]}") msep1=$(median "${s1[@]}")
    mp=- rp=-
    if [ ${#p[@]} -gt 0 ]; then
      mp=$(median "${p[@]}")
      rp=$(ratio "$mc" "$mp")
    fi
    peakMb=- target=-
    if [ "$peak" -gt 0 ]; then
      peakMb=$(awk -v k="$peak" 'BEGIN {printf "%.1f", k * 1024 / 1e6}')
      # Three 24-bit images of a set (the file's pixel bytes) and 40 MB.
      target=$(awk -v w=$w -v h=$h 'BEGIN {printf "%.1f", (3 * w * 3 * h + 40e6) / 1e6}')
    fi
    printf '%-5s %-4s %8s %8s %6s %8s %6s %8s %6s %8s %8s\n' $kind $res "$mc" "$msep" "$(ratio "$mc" "$msep")" \
      "$msep1" "$(ratio "$mc" "$msep1")" "$mp" "$rp" "$peakMb" "$target"
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "times in ms (medians of $runs); targets: ratio to the parts <= 1.2, to the peers <= 0.5, peak <= target"
