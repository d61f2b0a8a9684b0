#!/usr/bin/env bash
# FreeCAD documents on the command line and through the FreeCAD host (bench_freecad.py
# says what is measured); a session bus of its own. Skipped without FreeCAD.
# Usage: bench/bench_freecad.sh BUILD_DIR. FREECAD_BENCH_RUNS changes the count of runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec dbus-run-session -- /usr/bin/python3 "$here/bench_freecad.py" "${1:-build/release}"
