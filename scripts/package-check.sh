#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it: the control fields, a Depends
# that covers every shared library the program loads, the files with their owners and modes,
# and lintian. On a throwaway machine (as root with VGAINTRO_THROWAWAY_MACHINE=1, which CI
# sets) it also installs the package with dpkg -i, runs the installed program, and removes it
# with dpkg -r, which must leave none of its files.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/package.sh
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

version=$(sed -n 's/^project(vgaintro VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
architecture=$(dpkg --print-architecture)
deb=build/package/vgaintro_${version}_$architecture.deb
[ -f "$deb" ] || { echo "FAIL: no $deb" >&2; exit 1; }
dpkg-deb --info "$deb"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = vgaintro ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$architecture" ] || fail "Architecture: $(field Architecture)"
[ "$(field Recommends)" = ffmpeg ] || fail "Recommends: $(field Recommends)"
[[ "$(field Description)" == *"text-mode intro"* ]] || fail "Description: $(field Description)"

# Every library the program names is in a package that Depends lists (the libraries of the
# build machine are the ones dpkg-shlibdeps looked at).
depends=$(field Depends)
extracted=$(mktemp -d)
trap 'rm -rf "$extracted"' EXIT
dpkg-deb --extract "$deb" "$extracted"
# A library can be there for other architectures too (g++-multilib brings the i386 and x32
# builds of libstdc++): the one that counts is in the program's own architecture's folder.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for library in $(readelf -d "$extracted/usr/bin/vgaintro" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  path=$(ldconfig -p | awk -v name="$library" -v folder="/$multiarch/" \
    '$1 == name && index($NF, folder) && !found { print $NF; found = 1 }')
  # dpkg knows a library by the name it was installed under: /lib or /usr/lib, a link or not.
  real=$(realpath "$path")
  package=$(dpkg-query -S "$path" "$real" "${real#/usr}" 2>/dev/null |
    awk -F: 'NR == 1 { print $1 }') || true
  [ -n "$package" ] || { fail "no package holds $library"; continue; }
  # With a version or without one.
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
    fail "Depends lacks $package (for $library): $depends"
done

# The files: these and no others, owned by root, the program executable and the rest not.
expected="/usr/bin/vgaintro 0755
/usr/share/applications/vgaintro.desktop 0644
/usr/share/bash-completion/completions/vgaintro 0644
/usr/share/doc/vgaintro/changelog.gz 0644
/usr/share/doc/vgaintro/copyright 0644
/usr/share/icons/hicolor/128x128/apps/vgaintro.png 0644
/usr/share/icons/hicolor/16x16/apps/vgaintro.png 0644
/usr/share/icons/hicolor/256x256/apps/vgaintro.png 0644
/usr/share/icons/hicolor/32x32/apps/vgaintro.png 0644
/usr/share/icons/hicolor/48x48/apps/vgaintro.png 0644
/usr/share/icons/hicolor/scalable/apps/vgaintro.svg 0644
/usr/share/man/man1/vgaintro.1.gz 0644
/usr/share/vgaintro/VGAINTRO.EXE 0644"
dpkg-deb --contents "$deb"
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv --numeric-owner |
  awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6, $1, $2 }' | LC_ALL=C sort)
modes=$(awk '{ m = $2 == "-rwxr-xr-x" ? "0755" : $2 == "-rw-r--r--" ? "0644" : $2;
  print $1, m }' <<<"$files")
[ "$modes" = "$expected" ] || fail "the package's files differ:
$(diff <(echo "$expected") <(echo "$modes"))"
owners=$(awk '$3 != "0/0"' <<<"$files")
[ -z "$owners" ] || fail "files not owned by root: $owners"
echo "$deb: $(stat -c %s "$deb") bytes, Depends: $depends"

# lintian, errors and warnings fail. What it still says at the info level, and why it stays:
# - binary-has-unneeded-section .comment: CPack strips with a plain strip, which keeps the
#   compilers' version notes (debhelper's dh_strip removes them); they do no harm.
lintian --fail-on error,warning --display-info "$deb" || fail "lintian"

if [ "$(id -u)" -eq 0 ] && [ "${VGAINTRO_THROWAWAY_MACHINE:-}" = 1 ]; then
  status() { dpkg-query -W -f='${Status}' vgaintro 2>/dev/null || true; }
  [[ "$(status)" != *" installed" ]] || { echo "FAIL: vgaintro is installed already" >&2; exit 1; }
  dpkg -i "$deb"
  [ "$(command -v vgaintro)" = /usr/bin/vgaintro ] || fail "vgaintro is not /usr/bin/vgaintro"
  output=$(cd / && vgaintro --headless --key-at 5) || fail "the installed vgaintro failed"
  [ -n "$output" ] || fail "the installed vgaintro printed no farewell"
  [ "$(man -w vgaintro)" = /usr/share/man/man1/vgaintro.1.gz ] || fail "man -w: $(man -w vgaintro)"
  dpkg -r vgaintro
  [[ "$(status)" != *" installed" ]] || fail "vgaintro is still installed: $(status)"
  while read -r path _; do
    [ ! -e "$path" ] || fail "dpkg -r left $path"
  done <<<"$expected"
  [ ! -e /usr/share/doc/vgaintro ] || fail "dpkg -r left /usr/share/doc/vgaintro"
  [ ! -e /usr/share/vgaintro ] || fail "dpkg -r left /usr/share/vgaintro"
fi

[ "$failures" -eq 0 ]
