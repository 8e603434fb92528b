#!/usr/bin/env bash
# Installs the build into a temporary prefix the way a Linux desktop program is installed and runs
# the installed program from there: the three programs, the resources, the menu entry and the
# icon are in place, and `kivomar --call` finds its resources beside its bin/ folder.
#   install_test.sh <build folder>
set -euo pipefail
build=${1:?usage: install_test.sh <build folder>}
work=$(mktemp -d "${TMPDIR:-/tmp}/kivomar-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; exit 1; }

for f in bin/kivomar bin/kivomar-capture bin/kivomar-mcp; do
  [ -x "$prefix/$f" ] || fail "$f is not an installed program"
done
for f in share/kivomar/en-dict.db share/kivomar/idea.db share/kivomar/LICENSE.txt \
         share/kivomar/THIRD-PARTY-NOTICES.txt share/kivomar/THIRD-PARTY-PACKAGES.txt \
         share/kivomar/dictionaries/ATTRIBUTION.txt share/kivomar/dictionaries/KANJIDIC_english.zip \
         share/kivomar/tray/tray-24.png share/kivomar/tray/tray-32.png share/kivomar/tray/tray-40.png \
         share/applications/kivomar.desktop share/icons/hicolor/48x48/apps/kivomar.png \
         share/icons/hicolor/256x256/apps/kivomar.png; do
  [ -s "$prefix/$f" ] || fail "$f is missing"
done
[ -L "$prefix/share/kivomar/ipadic" ] && [ -f "$prefix/share/kivomar/ipadic/sys.dic" ] ||
  fail "share/kivomar/ipadic does not lead to a compiled IPADIC"
entry="$prefix/share/applications/kivomar.desktop"
grep -qx 'Exec=kivomar' "$entry" && grep -qx 'Icon=kivomar' "$entry" || fail "the menu entry does not start kivomar with its icon"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" >"$work/validate.log" 2>&1 || { cat "$work/validate.log" >&2; fail "the menu entry is not valid"; }
fi

# The first start imports every shipped dictionary; the small kanji dictionary alone keeps it quick.
find "$prefix/share/kivomar/dictionaries" -name '*.zip' ! -name KANJIDIC_english.zip -delete

# A fresh home, no display: the installed program from anywhere, with no hint where it lives.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_RUNTIME_DIR="$work/run" KIVOMAR_LOG=error
unset KIVOMAR_RESOURCES DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME" && mkdir -m 0700 "$XDG_RUNTIME_DIR"
cd "$work"
call() { "$prefix/bin/kivomar" --call "$@" 2>>"$work/stderr.log"; }

version=$(call app_version) || fail "--call app_version exited $?"
[ "$version" = "1.0.103" ] || fail "--call app_version printed '$version'"
kanji=$(call lookup_kanji '{"character":"日"}') || fail "--call lookup_kanji exited $?"
case "$kanji" in
  '[{'*'"character":"日"'*) ;;
  *) fail "the installed program found no kanji dictionary among its resources: ${kanji:0:200}" ;;
esac
license=$(call notice_path '{"name":"license"}') || fail "--call notice_path exited $?"
[ "$license" = "$prefix/share/kivomar/LICENSE.txt" ] || fail "the licence is not read from the prefix: '$license'"

if ((failures)); then
  echo "--- standard error of the installed program" >&2
  tail -20 "$work/stderr.log" >&2 || true
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install: all checks passed"
