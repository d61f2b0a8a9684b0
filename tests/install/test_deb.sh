#!/usr/bin/env bash
# test_deb.sh SOURCE BUS_NAME DEB_DIR: the Debian package that `make deb` left in
# DEB_DIR, unpacked into a scratch root (never installed on this machine), holds
# what it should with the dependencies dpkg-shlibdeps found, and compares PDF
# drawings from there. Without a package the test is skipped (exit 77): building it
# takes longer than the whole test suite.
set -euo pipefail
source=$1 bus=$2 dir=$3
here=$(dirname "$0")
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
deb=$(ls "$dir"/tavrello_"$version"_*.deb 2>/dev/null | head -n 1 || true)
if [ -z "$deb" ]; then
  echo "SKIP: no tavrello_${version}_*.deb in $dir; 'make deb' builds it"
  exit 77
fi
echo "testing $deb ($(date -r "$deb" '+%F %T'))"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
status=0
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libqt6core6 libqt6widgets6 libqt6dbus6 libpoppler-cpp0v5 librsvg2-2 libcairo2; do
  case " $depends," in
    *" $library "* | *" $library,"*) ;;
    *) echo "FAIL: Depends lacks $library: $depends" >&2; status=1 ;;
  esac
done
# The modules are in the multiarch library folder, where the programs look for them.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
[ -f "$root/usr/lib/$multiarch/tavrello/libtavrello_pdf.so" ] ||
  { echo "FAIL: no PDF module in /usr/lib/$multiarch/tavrello" >&2; status=1; }
bash "$here/check_installed.sh" "$root" /usr "$source" "$bus" || status=1
exit $status
