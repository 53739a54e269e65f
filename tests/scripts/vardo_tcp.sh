#!/usr/bin/env bash
# The register-server driver over TCP between two processes: the fake server (fakevardo,
# native) and a client through the engine (vardocli; under Wine in the Windows build, so the
# Winsock side talks to a native server). A server that dies gives -16; once it is back, the
# next command connects again.
set -u
if [ "${TAMOK_WINDOWS:-0}" = 1 ]; then
  : "${WINEPREFIX:?needs the Wine prefix of scripts/wine-env.sh}"
  server_bin="${TAMOK_NATIVE_TOOLS_DIR:-}/fakevardo"
  client=(wine "$TAMOK_TOOLS_DIR/vardocli.exe")
else
  server_bin="$TAMOK_TOOLS_DIR/fakevardo"
  client=("$TAMOK_TOOLS_DIR/vardocli")
fi
if [ ! -x "$server_bin" ]; then
  echo "no fakevardo at '$server_bin'"
  exit 1
fi

work=$(mktemp -d)
srv=""
cli=""
cleanup() {
  exec 3>&- 4>&- 2>/dev/null
  [ -n "$cli" ] && kill "$cli" 2>/dev/null
  [ -n "$srv" ] && kill "$srv" 2>/dev/null
  [ -n "$cli" ] && wait "$cli" 2>/dev/null
  [ -n "$srv" ] && wait "$srv" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/srv.in" "$work/cli.in"
timeout 300 "$server_bin" --seconds 290 <"$work/srv.in" >"$work/srv.out" 2>"$work/srv.err" &
srv=$!
exec 3>"$work/srv.in"
for _ in $(seq 100); do grep -q '^port ' "$work/srv.out" 2>/dev/null && break; sleep 0.1; done
port=$(awk '$1 == "port" {print $2}' "$work/srv.out")
[ -n "$port" ] || { echo "fakevardo did not start"; cat "$work/srv.err"; exit 1; }

timeout 300 "${client[@]}" 127.0.0.1 "$port" <"$work/cli.in" >"$work/cli.out" 2>"$work/cli.err" &
cli=$!
exec 4>"$work/cli.in"

# Waits (up to 60 s) until the file has n lines matching the pattern.
wait_lines() {
  local file=$1 pattern=$2 n=$3
  for _ in $(seq 600); do
    [ "$(grep -c "$pattern" "$file" 2>/dev/null)" -ge "$n" ] && return 0
    sleep 0.1
  done
  echo "timed out waiting for $n lines '$pattern' in $file"
  cat "$file"
  return 1
}

status=0
expect_result() {  # n expected
  wait_lines "$work/cli.out" '^result ' "$1" || { status=1; return; }
  local got
  got=$(grep '^result ' "$work/cli.out" | sed -n "${1}p" | awk '{print $2}' | tr -d '\r')
  if [ "$got" != "$2" ]; then
    echo "command $1: result $got, expected $2"
    status=1
  fi
}

echo "version" >&4
expect_result 1 0
grep -q '^version недоступна' <(iconv -f cp1251 -t utf-8 "$work/cli.out") || {
  echo "a driver never connected must not report a server version"; status=1; }
echo "cmd 10 1E 00 00 00" >&4
expect_result 2 0
echo "kill" >&3
wait_lines "$work/srv.out" '^ok' 1 || status=1
echo "cmd 10 1E 00 00 00" >&4
expect_result 3 -16
echo "start" >&3
wait_lines "$work/srv.out" '^ok' 2 || status=1
echo "cmd 10 1E 00 00 00" >&4
expect_result 4 0
echo "calls" >&3
wait_lines "$work/srv.out" '^ok' 3 || status=1
# The second connection starts again with Connect.
methods=$(awk '$1 == "call" {print $2 ":" $3}' "$work/srv.out" | tr '\n' ' ')
expected="1:Connect 1:OpenPort 1:SendData 2:Connect 2:OpenPort 2:SendData "
if [ "$methods" != "$expected" ]; then
  echo "calls: '$methods', expected '$expected'"
  status=1
fi
echo "quit" >&4
echo "quit" >&3
[ $status = 0 ] && echo "vardo_tcp: ok"
exit $status
