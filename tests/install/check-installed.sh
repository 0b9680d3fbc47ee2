#!/usr/bin/env bash
# Checks an installed converter under PREFIX (the /usr of a package, or a
# `cmake --install` prefix): its files, the validators on its desktop entry
# and metainfo, the installed program converting CLIP when started from
# another folder without writing anything under PREFIX, its message when
# there is no display, the manual page and the bash completion.
#   check-installed.sh PREFIX CLIP
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 PREFIX CLIP" >&2
  exit 2
fi
prefix=$(cd "$1" && pwd)
clip=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
program=$prefix/bin/quorvex
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The files, where a packaged program keeps them.
icons=$prefix/share/icons/hicolor
for f in bin/quorvex share/quorvex/quorvexmovmp4format.ini include/quorvex/FrameHookPlugin.h \
  share/applications/quorvex.desktop share/metainfo/example.quorvex.converter.metainfo.xml \
  share/icons/hicolor/scalable/apps/quorvex.svg share/man/man1/quorvex.1.gz \
  share/bash-completion/completions/quorvex; do
  [ -s "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$program" ] || fail "bin/quorvex cannot be run"
for size in 48 128 256; do
  png=$icons/${size}x${size}/apps/quorvex.png
  [ -s "$png" ] || fail "the ${size}-pixel icon is not installed"
  # Width and height: big-endian words at byte 16 of a PNG file.
  read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$png")
  [ "$w $h" = "$size $size" ] || fail "the ${size}-pixel icon is ${w}x${h}"
done
grep -q '<svg' "$icons/scalable/apps/quorvex.svg" || fail "quorvex.svg is no SVG picture"

# The validators, when this machine has them (scripts/debian-packages.txt
# installs both).
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/quorvex.desktop" || fail "desktop-file-validate"
else
  echo "note: desktop-file-validate is not installed; desktop entry not validated"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/example.quorvex.converter.metainfo.xml" >/dev/null ||
    fail "appstreamcli validate"
else
  echo "note: appstreamcli is not installed; metainfo not validated"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/elsewhere" "$work/out"
export QUORVEX_DATA_DIR=$work/data
listing() { (cd "$prefix" && find . -printf '%p %s %T@\n' | sort); }
before=$(listing)

# The installed program, started from an unrelated folder.
cd "$work/elsewhere"
version=$("$program" --version) || fail "quorvex --version"
[[ $version == "Quorvex Video Converter "* ]] || fail "quorvex --version printed \"$version\""
"$program" --list-formats | grep -q '\[\.mp3\]' || fail "quorvex --list-formats shows no formats from the preset file"
"$program" --convert "$clip" --out "$work/out" --quiet >"$work/convert.log" 2>&1 ||
  fail "quorvex --convert: $(cat "$work/convert.log")"
output=$(head -n 1 "$work/convert.log")
[ -s "$output" ] && [[ $output == "$work/out/"* ]] || fail "quorvex --convert wrote no output: $(cat "$work/convert.log")"
"$program" --info "$output" | grep -qi 'video' || fail "quorvex --info finds no video in $output"
[ "$(ls -A "$work/elsewhere")" = "" ] || fail "quorvex wrote into the current folder: $(ls -A "$work/elsewhere")"
[ "$(listing)" = "$before" ] || fail "quorvex changed files under $prefix: $(diff <(echo "$before") <(listing))"

# No display: one line and exit status 2 instead of the toolkit's abort.
set +e
message=$(env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u XDG_RUNTIME_DIR -u QT_QPA_PLATFORM \
  "$program" 2>&1)
status=$?
set -e
[ "$status" -eq 2 ] || fail "without a display quorvex exited with $status: $message"
[ "$message" = "quorvex: no display to open the window on; use --convert to convert without one" ] ||
  fail "without a display quorvex said: $message"

# The manual page shows the options.
if command -v man >/dev/null; then
  page=$(MANPATH=$prefix/share/man MANWIDTH=100 man quorvex 2>/dev/null) || fail "man quorvex"
else
  page=$(gzip -dc "$prefix/share/man/man1/quorvex.1.gz" | sed 's/\\-/-/g; s/\\f[BIR]//g')
fi
for text in "--convert FILE" "--format CODE" "--out DIR" "--text-watermark TEXT" "--version" "MP3 MPEG Layer-3 Audio"; do
  grep -qF -- "$text" <<<"$page" || fail "the manual page lacks \"$text\""
done

# Bash completion of options, format codes and values.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _quorvex; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$prefix/share/bash-completion/completions/quorvex" "$@"
}
[ "$(complete_words quorvex --form)" = "--format" ] || fail "completing --form"
[ "$(complete_words quorvex --convert a.mov --format 20 | tr '\n' ' ')" = "200 201 202 203 204 205 206 " ] ||
  fail "completing format codes: $(complete_words quorvex --convert a.mov --format 20)"
[ "$(complete_words quorvex --zoom l)" = "lbox" ] || fail "completing --zoom"
echo "installed program under $prefix: all checks passed"
