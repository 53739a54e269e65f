#!/usr/bin/env bash
# The driver control as a 1C external component: a C++ program playing the 1C platform creates
# Addin.Tamok, initialises it with a connection object of its own and reaches its members by
# number after looking them up by their English and Russian names; then it runs a receipt
# through SetPropVal and CallAsFunc against the fake register and reads the register's totals.
set -uo pipefail
. "$TAMOK_SOURCE_DIR/tests/wine/com-env.sh"
com_only_windows
com_init
com_register

com_host onechost "$COM_TMP/offline.txt" offline
cat "$COM_TMP/offline.txt"

com=43
if com_start_fakereg $com; then
  com_host onechost "$COM_TMP/online.txt" online $com
  cat "$COM_TMP/online.txt"
fi
com_finish
