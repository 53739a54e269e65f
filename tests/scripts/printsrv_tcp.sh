#!/usr/bin/env bash
# The print-server driver between two processes: the fake print server (fakeprintsrv, native)
# and a client (printsrvcli; under Wine in the Windows build, so the Winsock side talks to a
# native server). The server's log must show the session, the port opening and one batch
# with its time-out and frame, byte for byte.
set -u
if [ "${TAMOK_WINDOWS:-0}" = 1 ]; then
  : "${WINEPREFIX:?needs the Wine prefix of scripts/wine-env.sh}"
  server_bin="${TAMOK_NATIVE_TOOLS_DIR:-}/fakeprintsrv"
  client=(wine "$TAMOK_TOOLS_DIR/printsrvcli.exe")
else
  server_bin="$TAMOK_TOOLS_DIR/fakeprintsrv"
  client=("$TAMOK_TOOLS_DIR/printsrvcli")
fi
if [ ! -x "$server_bin" ]; then
  echo "no fakeprintsrv at '$server_bin'"
  exit 1
fi

work=$(mktemp -d)
srv=""
cleanup() {
  exec 3>&- 2>/dev/null
  [ -n "$srv" ] && kill "$srv" 2>/dev/null
  [ -n "$srv" ] && wait "$srv" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/srv.in"
timeout 300 "$server_bin" <"$work/srv.in" >"$work/srv.out" 2>"$work/srv.err" &
srv=$!
exec 3>"$work/srv.in"
for _ in $(seq 100); do grep -q '^port ' "$work/srv.out" 2>/dev/null && break; sleep 0.1; done
port=$(awk '$1 == "port" {print $2}' "$work/srv.out")
[ -n "$port" ] || { echo "fakeprintsrv did not start"; cat "$work/srv.err"; exit 1; }

timeout 120 "${client[@]}" 127.0.0.1 "$port" >"$work/cli.out" 2>"$work/cli.err"
rc=$?
exec 3>&-
wait "$srv"
srv=""
tr -d '\r' <"$work/cli.out" >"$work/cli.txt"

fail=0
if [ "$rc" != 0 ] || ! grep -q '^result 0$' "$work/cli.txt"; then
  echo "client failed (exit $rc):"; cat "$work/cli.txt" "$work/cli.err"; fail=1
fi
grep -q '^answer 020D10' "$work/cli.txt" || { echo "no status answer"; fail=1; }
mapfile -t req < <(awk '$1 == "req" {sub(/^req /, ""); print}' "$work/srv.out")
if [ "${#req[@]}" != 4 ]; then
  echo "expected 4 requests, got ${#req[@]}:"; printf '  %s\n' "${req[@]}"; fail=1
else
  [[ "${req[0]}" =~ ^OPENSESSION\ [0-9]+\ [^\ ]*\ [0-9A-F]*$ ]] || { echo "bad session line: ${req[0]}"; fail=1; }
  [ "${req[1]}" = "OPENPORT 1 4800 100" ] || { echo "bad port line: ${req[1]}"; fail=1; }
  [ "${req[2]}" = "COMMAND 102700000205101E0000000B" ] || { echo "bad batch: ${req[2]}"; fail=1; }
  [ "${req[3]}" = "CLOSEPORT" ] || { echo "bad close: ${req[3]}"; fail=1; }
fi
[ "$fail" = 0 ] && echo "print server exchange ok"
exit "$fail"
