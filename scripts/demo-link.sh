#!/usr/bin/env bash
# One device-type query (FCh) through the local driver to the fake register on a pty: the
# bytes both sides saw, the result and the answer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build="${TAMOK_DEMO_BUILD:-$root/build/native}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target fakereg linkcli >/dev/null

work=$(mktemp -d)
fr=""
cleanup() {
  [ -n "$fr" ] && kill "$fr" 2>/dev/null && wait "$fr" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The fake register serves a pty; the driver finds it as COM1 through the same layout as a
# Wine prefix's dosdevices folder.
timeout 120 "$build/tests/fakereg" --link "$work/com1" --ready-file "$work/ready" \
  --transcript "$work/transcript" >"$work/fakereg.log" 2>&1 &
fr=$!
for _ in $(seq 100); do [ -f "$work/ready" ] && break; sleep 0.1; done
[ -f "$work/ready" ] || { echo "the fake register did not start"; cat "$work/fakereg.log"; exit 1; }
echo "fake register on $(head -1 "$work/ready" | cut -d' ' -f2), reached as COM1"
echo
echo "== the driver's side (-> written, <- read):"
rc=0
TAMOK_DOSDEVICES="$work" timeout 60 "$build/tests/linkcli" send --com 1 --baud 9600 FC || rc=$?
kill "$fr" && wait "$fr" 2>/dev/null || true
fr=""
echo
echo "== the register's side (H host to register, R register to host, at 9600 bit/s):"
cat "$work/transcript"
exit $rc
