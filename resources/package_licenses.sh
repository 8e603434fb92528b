#!/usr/bin/env bash
# Writes the licences of the Debian library packages that Kivomar is built from and runs with:
# for each installed package, its name and version, then its Debian copyright file.
#   package_licenses.sh <output file>
set -euo pipefail
out=${1:?usage: package_licenses.sh <output file>}
packages=(
  libsqlite3-0 libzstd1 libzip4 libicu72 libmecab2 mecab-ipadic libspdlog1.10 libfmt9 libcurl4
  libsodium23 nlohmann-json3-dev libqt6core6 libqt6widgets6 libqt6dbus6 libqt6texttospeech6
  libqt6multimedia6 libxcb1 libxcb-xinput0 libatspi2.0-0 libtesseract5 liblept5
)
tmp="$out.tmp.$$"
{
  echo "Kivomar is built from these Debian packages. Each section gives the package, its version"
  echo "and its copyright and licence text as Debian ships it."
  for p in "${packages[@]}"; do
    version=$(dpkg-query -W -f='${Version}' "$p" 2>/dev/null) || continue
    file=/usr/share/doc/$p/copyright
    [ -r "$file" ] || continue
    echo
    printf '%.0s-' {1..72}; echo
    echo "$p $version"
    printf '%.0s-' {1..72}; echo
    echo
    cat "$file"
  done
} > "$tmp"
mv "$tmp" "$out"
