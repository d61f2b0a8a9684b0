#!/usr/bin/env bash
# CompareDrawings, compare --show and compare --sheet current on the sample pairs: time
# and peak resident memory (bench_compare_drawings.py says what is measured); a session
# bus of its own. Given a second build folder, each case runs alternately in both.
# Usage: bench/bench_compare_drawings.sh BUILD_DIR [BEFORE_BUILD_DIR].
# COMPARE_DRAWINGS_RUNS changes the count of runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec dbus-run-session -- /usr/bin/python3 "$here/bench_compare_drawings.py" "${1:-build/release}" ${2:+"$2"}
