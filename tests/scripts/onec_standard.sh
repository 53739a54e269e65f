#!/usr/bin/env bash
# The 1C standard object Addin.Tamok1C as 1C's fiscal-register processing drives it, through
# ITamok1C and through its language extender: the member tables and a refused settings array
# without a register; then against the fake register a device test, a receipt of three lines
# paid three ways, an X report, cash in and out (the register's totals show them), two objects
# with separate device lists, and GetLastError after a wrong password and on a silent line.
set -uo pipefail
. "$TAMOK_SOURCE_DIR/tests/wine/com-env.sh"
com_only_windows
com_init
host="$TAMOK_TOOLS_DIR/onecstdhost.exe"
[ -f "$host" ] || { echo "FAIL $com_name: $host was not built"; exit 1; }
com_register

std_host() {
  local out=$1; shift
  com_wine "$host" "$@" | tr -d '\r' >"$out"
  local rc=${PIPESTATUS[0]}
  grep -q '^SENTINEL ' "$out" || com_fail "onecstdhost $*: ended before its last line"
  [ "$rc" = 0 ] || { com_fail "onecstdhost $*: exit code $rc"; cat "$out"; }
}

std_host "$COM_TMP/offline.txt" offline
cat "$COM_TMP/offline.txt"

# A logical device takes ports 1 to 32 only; the pty scenarios pick theirs from 20 on.
com=19
com_start_fakereg $com
case $? in
  0)
    for mode in receipt objects password; do
      std_host "$COM_TMP/$mode.txt" $mode $com
      cat "$COM_TMP/$mode.txt"
    done
    com_control silence
    std_host "$COM_TMP/silent.txt" silent $com
    cat "$COM_TMP/silent.txt"
    ;;
  2) ;;
  *) ;;
esac

com_finish
