#!/usr/bin/env bash
# check_installed.sh ROOT PREFIX SOURCE BUS_NAME
#
# What an installation under ROOT (a scratch root, as DESTDIR or dpkg-deb -x make it)
# with the given PREFIX must hold, and that it runs: a PDF comparison from the
# installed command with a bare environment (no LD_LIBRARY_PATH, nothing of the build
# tree), its German texts, the manual page, the completion, the desktop entry, its
# icon and MIME type, and the D-Bus activation file.
set -euo pipefail
root=$1 prefix=$2 source=$3 bus=$4
top=$root$prefix
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- what is there
for program in tavrello tavrello-draw tavrello-app; do
  [ -x "$top/bin/$program" ] || fail "$top/bin/$program is missing"
done
modules=$(find "$top" -path '*/tavrello/libtavrello_pdf.so' -printf '%h\n' | head -n 1)
[ -n "$modules" ] || fail "no PDF module under $top"
for language in english german; do
  [ -f "$top/share/tavrello/lang/$language/tavrellores.tsv" ] || fail "no $language string table"
done
# Nothing of the build tree is needed: no run paths in the programs or the modules.
for elf in "$top"/bin/tavrello* "$modules"/*.so; do
  if readelf -d "$elf" 2>/dev/null | grep -qE '\((RPATH|RUNPATH)\)'; then
    fail "$elf carries a run path: $(readelf -d "$elf" | grep -E 'R(UN)?PATH')"
  fi
done

# --- a comparison, as a user with nothing set up runs it
clean_env=(env -i HOME="$work/home" PATH=/usr/bin:/bin XDG_CONFIG_HOME="$work/config" TEMP="$work/temp"
  QT_QPA_PLATFORM=offscreen)
mkdir -p "$work/home" "$work/config" "$work/temp" "$work/out"
status=0
"${clean_env[@]}" "$top/bin/tavrello" compare "$source/examples/bracket_A.pdf" "$source/examples/bracket_B.pdf" \
  --results "$work/out/job" >"$work/compare.out" 2>&1 || status=$?
if [ "$status" -ne 1 ]; then
  fail "the PDF comparison exited $status, not 1 (differences): $(cat "$work/compare.out")"
fi
for part in Original Revised Compare; do
  [ -s "$work/out/job.$part.BMP" ] || fail "the comparison wrote no job.$part.BMP"
done
# The German string table is found in the installed data folder.
"${clean_env[@]}" LC_ALL=de_DE.UTF-8 "$top/bin/tavrello" compare "$work/none.pdf" "$source/examples/bracket_B.pdf" \
  --results "$work/out/none" >"$work/german.out" 2>&1 || true
grep -q "Zeichnung" "$work/german.out" || fail "no German text for a missing drawing: $(cat "$work/german.out")"

# --- the manual page: every command is in it, and man finds nothing to warn about
page=$(ls "$top/share/man/man1/tavrello.1"* 2>/dev/null | head -n 1)
if [ -z "$page" ]; then
  fail "no manual page tavrello(1)"
else
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >"$work/man.txt") || true
  [ -z "$warnings" ] || fail "man warns about tavrello(1): $warnings"
  for command in $("${clean_env[@]}" "$top/bin/tavrello" --help | awk '/^  [a-z]/ {print $1}'); do
    grep -q "tavrello $command " "$work/man.txt" || fail "tavrello(1) does not describe '$command'"
  done
  for program in tavrello-draw tavrello-app; do
    ls "$top/share/man/man1/$program.1"* >/dev/null 2>&1 || fail "no manual page for $program"
  done
fi

# --- the bash completion, through bash-completion's own functions
completion=$top/share/bash-completion/completions/tavrello
complete_line() {
  bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"
    COMP_LINE=$2; COMP_POINT=${#COMP_LINE}; read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tavrello; echo "${COMPREPLY[*]}"' _ "$completion" "$1"
}
if [ ! -f "$completion" ]; then
  fail "no bash completion"
elif [ ! -f /usr/share/bash-completion/bash_completion ]; then
  fail "bash-completion is not installed (scripts/install-deps installs it)"
else
  while IFS='|' read -r line expected; do
    got=$(complete_line "$line")
    [ "$got" = "$expected" ] || fail "completing '$line' gave '$got', not '$expected'"
  done <<'EOF'
tavrello ren|render
tavrello render a.pdf --reso|--resolution
tavrello render a.pdf --resolution |1 2 3 4 5 6 7 8
tavrello compare --res|--results --resolution
EOF
fi

# --- the desktop entry, its icon and the MIME type of a difference image
desktop=$top/share/applications/org.tavrello.Tavrello.desktop
if [ ! -f "$desktop" ]; then
  fail "no desktop entry"
else
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
  grep -qx 'Exec=tavrello view %f' "$desktop" || fail "the desktop entry does not open the viewer"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  icon_file=$(ls "$top/share/icons/hicolor/"*/apps/"$icon".* 2>/dev/null | head -n 1)
  if [ -z "$icon_file" ]; then
    fail "no icon $icon in the hicolor theme"
  else
    rsvg-convert -w 48 "$icon_file" -o "$work/icon.png" || fail "the icon $icon_file does not render"
  fi
  mime_type=$(sed -n 's/^MimeType=\([^;]*\);.*/\1/p' "$desktop")
  mkdir -p "$work/mime/packages"
  cp "$top"/share/mime/packages/*.xml "$work/mime/packages/"
  # It notes that the scratch folder is not searched; only its failure matters.
  update-mime-database "$work/mime" >"$work/mime.log" 2>&1 ||
    fail "update-mime-database rejects the MIME package: $(cat "$work/mime.log")"
  grep -qx "$mime_type image/bmp" "$work/mime/subclasses" || fail "$mime_type is no sub-class of image/bmp"
  # Globs match in any case, and the database keeps them in lower case.
  grep -qi ":$mime_type:\*\.Compare\.BMP$" "$work/mime/globs2" || fail "$mime_type has no glob *.Compare.BMP"
fi

# --- the D-Bus activation file starts the installed command's server
service=$top/share/dbus-1/services/$bus.service
if [ ! -f "$service" ]; then
  fail "no D-Bus activation file $service"
else
  expected=$(printf '[D-BUS Service]\nName=%s\nExec=%s/bin/tavrello serve' "$bus" "$prefix")
  [ "$(cat "$service")" = "$expected" ] || fail "$service holds: $(cat "$service")"
fi

# --- nothing outside the prefix
outside=$(find "$root" \( -type f -o -type l \) -not -path "$top/*" | head -n 5)
[ -z "$outside" ] || fail "installed outside $prefix: $outside"

[ "$failures" -eq 0 ] || exit 1
echo "the installation under $top holds everything and compares"
