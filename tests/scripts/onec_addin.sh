#!/usr/bin/env bash
# The driver control as a 1C external component: a C++ program playing the 1C platform creates
# Addin.Tamok, initialises it with a connection object of its own and reaches its members by
# number after looking them up by their English and Russian names; then it runs a receipt
# through SetPropVal and CallAsFunc against the fake register and reads the register's totals.
set -uo pipefail
. "$TAMOK_SOURCE_DIR/tests/wine/com-env.sh"
com_only_windows
com_init
host="$TAMOK_TOOLS_DIR/onechost.exe"
[ -f "$host" ] || { echo "FAIL $com_name: $host was not built"; exit 1; }
com_register

onec_host() {
  local out=$1; shift
  com_wine "$host" "$@" | tr -d '\r' >"$out"
  local rc=${PIPESTATUS[0]}
  grep -q '^SENTINEL ' "$out" || com_fail "onechost $*: ended before its last line"
  [ "$rc" = 0 ] || { com_fail "onechost $*: exit code $rc"; cat "$out"; }
}

onec_host "$COM_TMP/offline.txt" offline
cat "$COM_TMP/offline.txt"

com=43
com_start_fakereg $com
case $? in
  0)
    onec_host "$COM_TMP/online.txt" online $com
    cat "$COM_TMP/online.txt"
    ;;
  2) ;;
  *) ;;
esac

com_finish
