#!/usr/bin/env bash
# test_install.sh BUILD SOURCE BUS_NAME: the built tree installed as a distribution
# would (DESTDIR, prefix /usr) and under a prefix of its own (/opt/tavrello), each
# into a scratch root, with no rebuild; check_installed.sh checks each.
set -euo pipefail
build=$1 source=$2 bus=$3
here=$(dirname "$0")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
status=0
for prefix in /usr /opt/tavrello; do
  if ! DESTDIR="$root$prefix-root" cmake --install "$build" --prefix "$prefix" >"$root/install.log" 2>&1; then
    echo "FAIL: cmake --install --prefix $prefix: $(cat "$root/install.log")" >&2
    status=1
    continue
  fi
  bash "$here/check_installed.sh" "$root$prefix-root" "$prefix" "$source" "$bus" || status=1
done
exit $status
