#!/bin/sh
# Takes a picture of the viewer window on a real comparison, under Xvfb, for a look
# by eye: three panes, then each single-pane view.
#
#   scripts/viewer-screenshot.sh [BUILD_DIR] [OUT_DIR] [DRAWING1.bmp DRAWING2.bmp]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/viewer}
out=${2:-/tmp/tavrello-screenshots}
d1=${3:-$root/examples/bracket_A.bmp}
d2=${4:-$root/examples/bracket_B.bmp}
mkdir -p "$out"
ninja -C "$build" viewer_screenshot >/dev/null
tool=$build/bin/viewer_screenshot
table=$root/lang/english/tavrellores.tsv
run() {
    xvfb-run -a -s "-screen 0 1280x1024x24" "$tool" "$d1" "$d2" "$@"
}
run "$out/viewer-three-panes.png" "$table"
run "$out/viewer-differences.png" "$table" --single 0
run "$out/viewer-drawing1.png" "$table" --single 1
echo "$out/viewer-three-panes.png $out/viewer-differences.png $out/viewer-drawing1.png"
