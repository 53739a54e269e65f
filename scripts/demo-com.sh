#!/usr/bin/env bash
# The real client path: registers the driver (build/win32) in its Wine prefix and runs a
# JScript program under cscript that sells and closes a receipt on the fake register (the
# native build's fakereg on a pty, mapped to a COM port of the prefix, reached through the
# Win32 serial port). Prints the result codes, then the register's tape (or, from a fake
# register that keeps no tape, the commands it received).
# With TAMOK_DLL set it builds nothing and runs that DLL as it is, against the fakereg the
# native build already has (the test of dist/ does so, in a prefix of its own named by
# TAMOK_WINEPREFIX).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
native="${TAMOK_NATIVE_BUILD:-$root/build/native}"
export TAMOK_WIN_BUILD="${TAMOK_WIN_BUILD:-$root/build/win32}"
dll="${TAMOK_DLL:-$TAMOK_WIN_BUILD/automation/Tamok.dll}"
fakereg="$native/tests/fakereg"

if [ -n "${TAMOK_DLL:-}" ]; then
  [ -f "$dll" ] && [ -x "$fakereg" ] || { echo "no $dll or no $fakereg"; exit 1; }
else
  echo "building the fake register (native) and Tamok.dll (mingw-w64)..."
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
  cmake --build "$native" -j "$(nproc)" --target fakereg >/dev/null || { echo "cannot build fakereg"; exit 1; }
  cmake -S . -B "$TAMOK_WIN_BUILD" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMOK_NATIVE_TOOLS_DIR="$native/tests" >/dev/null &&
  cmake --build "$TAMOK_WIN_BUILD" -j "$(nproc)" --target Tamok >/dev/null || { echo "cannot build Tamok.dll"; exit 1; }
fi

. scripts/wine-env.sh
wine_start_server >/dev/null 2>&1
tmp=$(mktemp -d)
com=41
link="$WINEPREFIX/dosdevices/com$com"
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -f "$link"
  rm -rf "$tmp"
  wine_stop_server
}
trap cleanup EXIT

"$fakereg" --link "$tmp/ttyFR" --control 0 --ready-file "$tmp/ready" --seconds 300 >"$tmp/fakereg.out" 2>&1 &
pid=$!
for _ in $(seq 100); do [ -f "$tmp/ready" ] && break; sleep 0.1; done
[ -f "$tmp/ready" ] || { echo "the fake register did not start"; cat "$tmp/fakereg.out"; exit 1; }
port=$(sed -n 's/^control \([0-9]*\)$/\1/p' "$tmp/fakereg.out")
ln -sfn "$tmp/ttyFR" "$link"

winpath() { local p; p=$(realpath "$1"); echo "Z:${p//\//\\}"; }
timeout -k 5 60 wine regsvr32 /s "$(winpath "$dll")" </dev/null || { echo "regsvr32 failed"; exit 1; }
echo "registered $(winpath "$dll") as Addin.Tamok"

# cscript writes in the OEM code page.
timeout -k 5 120 wine cscript //nologo "$(winpath scripts/demo-com.js)" "$com" </dev/null |
  iconv -f CP866 -t UTF-8 | tr -d '\r' | grep -v '^SENTINEL' | tee "$tmp/out"
rc=${PIPESTATUS[0]}

# One request to the fake register's control port; its reply lines without the final "ok".
control() {
  timeout 10 bash -c 'exec 3<>/dev/tcp/127.0.0.1/'"$port"'; printf "%s\n" "$1" >&3
    while IFS= read -r line <&3; do
      case $line in ok) exit 0;; error*) exit 1;; esac
      printf "%s\n" "$line"
    done; exit 1' _ "$1"
}
if control tape >"$tmp/tape" 2>/dev/null; then
  echo "The register's tape:"
  sed 's/^/  | /' "$tmp/tape"
else
  echo "The register received (command, data):"
  control requests | sed 's/^/  /'
fi
exit "$rc"
