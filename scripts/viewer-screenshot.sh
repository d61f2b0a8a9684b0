#!/bin/sh
# Takes pictures of the viewer window on a real comparison, under Xvfb, for a look by
# eye: the first look (three panes), a zoomed view with drawing 1 beneath the
# differences, a German window, and each single-pane view.
#
#   scripts/viewer-screenshot.sh [BUILD_DIR] [OUT_DIR] [DRAWING1.bmp DRAWING2.bmp]
#
# Without drawings it renders the sample bracket pair (examples/bracket_A.pdf and _B).
# The first look is the README's picture: cp OUT_DIR/viewer-first-look.png docs/viewer-bracket.png
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
out=${2:-/tmp/tavrello-screenshots}
mkdir -p "$out"
cmake --build "$build" --target viewer_screenshot tavrello >/dev/null
if [ $# -ge 4 ]; then
    d1=$3
    d2=$4
else
    # The sample bracket pair as `make run` renders it; exit 1 says that they differ.
    "$build/bin/tavrello" compare "$root/examples/bracket_A.pdf" "$root/examples/bracket_B.pdf" \
        --results "$out/bracket" >/dev/null || [ $? -eq 1 ]
    d1=$out/bracket.Original.BMP
    d2=$out/bracket.Revised.BMP
fi
tool=$build/bin/viewer_screenshot
english=$root/lang/english/tavrellores.tsv
german=$root/lang/german/tavrellores.tsv
run() {
    xvfb-run -a -s "-screen 0 1280x1024x24" "$tool" "$d1" "$d2" "$@"
}
LANG=en_US.UTF-8 run "$out/viewer-first-look.png" "$english"
LANG=en_US.UTF-8 run "$out/viewer-zoomed.png" "$english" --zoom 110,230,4 --underlay --pointer 240,190
LANG=de_DE.UTF-8 run "$out/viewer-german.png" "$german" --pointer 260,150
LANG=en_US.UTF-8 run "$out/viewer-narrow.png" "$english" --size 640x600
LANG=en_US.UTF-8 run "$out/viewer-differences.png" "$english" --single 0
LANG=en_US.UTF-8 run "$out/viewer-drawing1.png" "$english" --single 1
ls "$out"/viewer-*.png
