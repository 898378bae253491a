#!/bin/sh
# Installs the build tree into an empty folder and runs the installed station from there, in a
# network namespace of its own: it must start, report, answer its console and make its root.
#   install_check.sh CMAKE BUILD_DIR
set -u
cmake=$1
build=$2
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
fail() { echo "install check: $*"; exit 1; }

if unshare -n true 2>/dev/null; then
  isolate="unshare -n"
elif unshare -rn true 2>/dev/null; then
  isolate="unshare -rn"
else
  echo "install check: no network namespace can be made here; skipped"
  exit 77
fi

"$cmake" --install "$build" --prefix "$scratch/prefix" --strip >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; fail "cmake --install failed"; }
program="$scratch/prefix/bin/sonvale-headless"
[ -x "$program" ] || fail "no bin/sonvale-headless in the installed tree"
# Stripped when asked, with its man page made from its --help.
if command -v readelf >/dev/null; then
  readelf -S "$program" | grep -q '\.debug_info' && fail "--strip left debug information in bin/sonvale-headless"
fi
# The installed README names no file of the source tree.
readme="$scratch/prefix/share/doc/sonvale/README.md"
[ -f "$readme" ] || fail "no README in share/doc/sonvale"
grep -q 'scripts/\|build/\|tests/' "$readme" && fail "the installed README refers to the source tree"
grep -q -- '--udp-port' "$scratch/prefix/share/man/man1/sonvale-headless.1" 2>/dev/null || fail "no man page sonvale-headless.1 with the options"
if [ -x "$scratch/prefix/bin/sonvale" ]; then
  grep -q -- '--com-path' "$scratch/prefix/share/man/man1/sonvale.1" 2>/dev/null || fail "no man page sonvale.1 with the options"
  grep -q '^Exec=sonvale$' "$scratch/prefix/share/applications/sonvale.desktop" 2>/dev/null || fail "no desktop entry"
  grep -q '^Icon=sonvale$' "$scratch/prefix/share/applications/sonvale.desktop" || fail "the desktop entry names no icon"
  for size in 16 24 32 48 64; do
    [ -s "$scratch/prefix/share/icons/hicolor/${size}x${size}/apps/sonvale.png" ] || fail "no ${size}x${size} icon sonvale.png"
  done
fi

out=$(printf 'preset:list\nexit\n' | $isolate "$program" --root "$scratch/root" --com 0 --udp-port 4019 2>&1)
code=$?
[ "$code" -eq 0 ] || { echo "$out"; fail "the installed station ended with $code"; }
for text in "Station start-up" "  preset root  : $scratch/root/" "Scene presets empty"; do
  case "$out" in *"$text"*) ;; *) echo "$out"; fail "missing from its output: $text" ;; esac
done
[ -f "$scratch/root/^factory/empty.pch" ] && [ -d "$scratch/root/default" ] || fail "the preset folders were not made"
echo "install check: the installed station ran"
