#!/usr/bin/env bash
# What `cmake --install` gives a user, checked in a temporary prefix: exactly the listed files,
# a program that runs from there, a manual page that man renders without a warning, a desktop
# entry that desktop-file-validate accepts with an icon of every size, and a bash completion
# that offers every option of --help and completes the values.
#
#   tests/install_check.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null

icons=share/icons/hicolor
expected="bin/vgaintro
$icons/128x128/apps/vgaintro.png
$icons/16x16/apps/vgaintro.png
$icons/256x256/apps/vgaintro.png
$icons/32x32/apps/vgaintro.png
$icons/48x48/apps/vgaintro.png
$icons/scalable/apps/vgaintro.svg
share/applications/vgaintro.desktop
share/bash-completion/completions/vgaintro
share/doc/vgaintro/changelog.gz
share/doc/vgaintro/copyright
share/man/man1/vgaintro.1.gz"
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
expected=$(LC_ALL=C sort <<<"$expected")
[ "$installed" = "$expected" ] || fail "installed files differ from the list:
$(diff <(echo "$expected") <(echo "$installed"))"

# The program needs nothing from the build tree.
first_line=$(cd / && "$prefix/bin/vgaintro" --version | head -n 1)
[ "$first_line" = "vgaintro $version" ] || fail "--version says '$first_line'"

# The manual page: no warning from groff or man, every section, nothing past 80 columns.
manual=$prefix/share/man/man1/vgaintro.1.gz
if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" >"$scratch/page" 2>"$scratch/warnings" ||
  [ -s "$scratch/warnings" ]; then
  fail "man --warnings -l: $(cat "$scratch/warnings")"
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS "EXIT STATUS" FILES ENVIRONMENT EXAMPLES; do
  grep -qx "$section" "$scratch/page" || fail "the manual page has no section $section"
done
for variable in DISPLAY TERM COLORTERM SDL_AUDIODRIVER; do
  grep -Eq "^       $variable\b" "$scratch/page" || fail "the manual page does not describe $variable"
done
long_lines=$(awk 'length($0) > 80' "$scratch/page")
[ -z "$long_lines" ] || fail "manual page lines over 80 columns:
$long_lines"
grep -q "vgaintro $version" "$scratch/page" || fail "the manual page does not say version $version"

# The desktop entry, and the icon it names in every size the theme looks for.
entry=$prefix/share/applications/vgaintro.desktop
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
grep -qx "Exec=vgaintro --window" "$entry" || fail "the desktop entry does not start the window"
grep -qx "Icon=vgaintro" "$entry" || fail "the desktop entry names another icon"
for size in 16 32 48 128 256; do
  description=$(file -b "$prefix/$icons/${size}x${size}/apps/vgaintro.png")
  [[ $description == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] ||
    fail "the ${size}x$size icon is $description"
done
grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$prefix/$icons/scalable/apps/vgaintro.svg" ||
  fail "the scalable icon is not an SVG"

# The completion, as bash calls it: the words of the line, the last one being completed. The
# candidates come back sorted, one a line.
completion=$prefix/share/bash-completion/completions/vgaintro
complete_line() {
  (cd "$scratch/files" && bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    shift
    compopt() { :; }  # only possible while bash itself completes
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    _vgaintro vgaintro "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" vgaintro "$@") | LC_ALL=C sort
}
mkdir -p "$scratch/files/folder"
touch "$scratch/files/"{show.mp4,shot.png,sound.wav,notes.txt}
lines() { printf '%s\n' "$@" | LC_ALL=C sort; }
check_completion() {
  local got want=$1
  shift
  got=$(complete_line "$@")
  [ "$got" = "$want" ] || fail "completing 'vgaintro $*' gave
$got
instead of
$want"
}
options_of_help=$("$prefix/bin/vgaintro" --help | grep -oE '^  (-[a-z], )?--[a-z0-9-]+' |
  sed 's/,//' | tr -s ' ' '\n' | grep . | LC_ALL=C sort)
[ "$(complete_line "" | LC_ALL=C sort)" = "$options_of_help" ] ||
  fail "the completion's options are not those of --help"
check_completion "--record" --re
check_completion "$(lines folder show.mp4 shot.png sound.wav)" --record ""
check_completion "$(lines folder sound.wav)" --wav ""
check_completion "$(lines folder)" --export-assets ""
check_completion "$(lines 1 2 3 4 5 6 7 8)" --scale ""
check_completion "$(lines crt sharp)" --look ""
check_completion "cone" --speaker c
check_completion "12:" --shot 12
# Bash takes the colon for a word break and replaces only what follows it.
check_completion "$(lines folder shot.png)" --shot 12:
check_completion "$(lines "P:FILE.png, with P a pass from 0 to 7862" "")" --shot 7863
check_completion "$(lines "P, a pass from 0 to 7863" "")" --key-at ""
check_completion "7863" --key-at 7863
check_completion "--headless" --key-at 5 --hea

[ "$failures" -eq 0 ]
