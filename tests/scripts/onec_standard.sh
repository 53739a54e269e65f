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
com_register

com_host onecstdhost "$COM_TMP/offline.txt" offline
cat "$COM_TMP/offline.txt"

# A logical device takes ports 1 to 32 only; the pty scenarios pick theirs from 20 on.
com=19
if com_start_fakereg $com; then
  for mode in receipt objects password; do
    com_host onecstdhost "$COM_TMP/$mode.txt" $mode $com
    cat "$COM_TMP/$mode.txt"
  done
  com_control silence
  com_host onecstdhost "$COM_TMP/silent.txt" silent $com
  cat "$COM_TMP/silent.txt"
fi
com_finish
