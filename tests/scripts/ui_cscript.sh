#!/usr/bin/env bash
# ShowTablesDlg from a script under cscript: the registered driver object opens the table
# editors over the fake register's tables; a second program sees the list, closes the dialog,
# and the member gives 0.
set -uo pipefail
. "$TAMOK_SOURCE_DIR/tests/wine/com-env.sh"
com_only_windows
com_init
CLOSER="$TAMOK_BUILD_DIR/tests/ui/uiclose.exe"
[ -f "$CLOSER" ] || { echo "FAIL $com_name: $CLOSER was not built"; exit 1; }
com=24
com_start_fakereg $com
case $? in
  0) ;;
  2) exit 0 ;;
  *) com_finish ;;
esac
com_register

cat >"$COM_TMP/tables.js" <<'JS'
var d = new ActiveXObject("Addin.Tamok");
d.ComNumber = WScript.Arguments(0);
d.Timeout = 500;
WScript.Echo("ShowTablesDlg=" + d.ShowTablesDlg());
WScript.Echo("ResultCode=" + d.ResultCode);
WScript.Echo("SENTINEL end");
JS
timeout -k 5 120 wine "$CLOSER" "Таблицы" cscript.exe 101 60 </dev/null | tr -d '\r' >"$COM_TMP/closer.txt" &
closer=$!
com_cscript "$COM_TMP/tables.js" "$COM_TMP/js.txt" $com
wait $closer
closed=$?
cat "$COM_TMP/js.txt" "$COM_TMP/closer.txt"
[ "$closed" = 0 ] || com_fail "the tables dialog was not seen and closed"
grep -q '^rows 2$' "$COM_TMP/closer.txt" || com_fail "the tables dialog did not list the fake register's two tables"
grep -q '^ShowTablesDlg=0$' "$COM_TMP/js.txt" || com_fail "ShowTablesDlg did not give 0"
grep -q '^ResultCode=0$' "$COM_TMP/js.txt" || com_fail "ResultCode after ShowTablesDlg is not 0"
com_unregister
com_finish
