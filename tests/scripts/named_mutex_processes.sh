#!/bin/bash
# A named mutex keeps a second process out until the first releases it, and a holder that
# dies does not block the others (natively the kernel drops its lock; Windows reports the
# mutex abandoned to the next owner).
set -euo pipefail

: "${TAMOK_TOOLS_DIR:?}" "${TAMOK_WINDOWS:?}"
work=$(mktemp -d)
name="TamokScriptMutex-$$"
holder=""

if [ "$TAMOK_WINDOWS" = 1 ]; then
  tool=(wine "$TAMOK_TOOLS_DIR/mutextool.exe")
else
  tool=("$TAMOK_TOOLS_DIR/mutextool")
fi

cleanup() {
  touch "$work/release" 2>/dev/null || true
  if [ -n "$holder" ]; then
    kill "$holder" 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
try() { timeout 120 "${tool[@]}" try "$name" "$1" | tr -d '\r'; }

# Wait (bounded) until the holder says it has the mutex.
wait_ready() {
  for _ in $(seq 1 600); do
    [ -f ready ] && return 0
    kill -0 "$holder" 2>/dev/null || fail "the holder ended early"
    sleep 0.1
  done
  fail "the holder never took the mutex"
}

# Relative file names: the Windows tool sees the same folder as its current one.
cd "$work"

[ "$(try 200)" = Signaled ] || fail "a free mutex was not granted"

timeout 300 "${tool[@]}" hold "$name" ready release & holder=$!
wait_ready
r=$(try 300); [ "$r" = Timeout ] || fail "a second process got a held mutex ($r)"
r=$(try 0);   [ "$r" = Timeout ] || fail "a second process got a held mutex at once ($r)"
touch release
wait "$holder" || fail "the holder failed"
holder=""
r=$(try 5000); [ "$r" = Signaled ] || fail "the released mutex was not granted ($r)"

# A holder that is killed. It runs without `timeout` in front, so that the kill reaches the
# holder itself; it bounds its own hold (two minutes) and the clean-up ends it in any case.
rm -f ready release
"${tool[@]}" hold "$name" ready release & holder=$!
wait_ready
r=$(try 300); [ "$r" = Timeout ] || fail "a second process got a held mutex ($r)"
# A waiter that is already there when the holder dies keeps the mutex in existence, so under
# Windows it is handed over as abandoned.
(try 20000 >waiter.txt) & waiter=$!
sleep 0.5
kill -9 "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
holder=""
wait "$waiter" || true
r=$(cat waiter.txt)
case "$r" in
  Signaled | Abandoned) ;;
  *) fail "a dead holder still blocks the mutex ($r)" ;;
esac
echo "dead holder: the waiter got $r"
r=$(try 5000); [ "$r" = Signaled ] || fail "the mutex is not free after the dead holder ($r)"
echo "named_mutex_processes: ok"
