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

"$cmake" --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; fail "cmake --install failed"; }
program="$scratch/prefix/bin/sonvale-headless"
[ -x "$program" ] || fail "no bin/sonvale-headless in the installed tree"

out=$(printf 'preset:list\nexit\n' | $isolate "$program" --root "$scratch/root" --com 0 --udp-port 4019 2>&1)
code=$?
[ "$code" -eq 0 ] || { echo "$out"; fail "the installed station ended with $code"; }
for text in "Station start-up" "  preset root  : $scratch/root/" "Scene presets empty"; do
  case "$out" in *"$text"*) ;; *) echo "$out"; fail "missing from its output: $text" ;; esac
done
[ -f "$scratch/root/^factory/empty.pch" ] && [ -d "$scratch/root/default" ] || fail "the preset folders were not made"
echo "install check: the installed station ran"
