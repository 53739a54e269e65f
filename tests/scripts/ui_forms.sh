#!/usr/bin/env bash
# The settings interface under Wine with the null graphics driver and no display: the UI test
# program drives the forms and the property page object by window messages, with the real
# driver object of Tamok.dll and the fake register on a pty mapped to a COM port.
#
# The driver objects of the COM scenarios use the same registry keys of the prefix: the tests
# take their turn with them (com_init holds the lock), and the settings found before are put
# back afterwards.
set -uo pipefail
. "$TAMOK_SOURCE_DIR/tests/wine/com-env.sh"
com_only_windows
com_init
UI_TESTS="$TAMOK_BUILD_DIR/tests/ui/tamok_ui_tests.exe"
[ -f "$UI_TESTS" ] || { echo "FAIL $com_name: $UI_TESTS was not built"; exit 1; }

root='HKCU\Software\Korvela'
reg() { timeout -k 5 120 wine reg "$@" </dev/null; }
# reg writes to a pipe in the OEM code page (866 under the Russian locale).
query() { reg query "$@" 2>/dev/null | iconv -f CP866 -t UTF-8 | tr -d '\r'; }
had_key=0
if reg query "$root" >/dev/null 2>&1; then
  had_key=1
  reg export "$root" "$(com_winpath "$COM_TMP")\\backup.reg" /y >/dev/null 2>&1 || com_fail "wine reg export"
fi
serialcomm='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
plugin_dirs=("$TAMOK_BUILD_DIR/tests/ui/Plugins" "$TAMOK_BUILD_DIR/automation/Plugins")
restore_settings() {
  reg delete "$serialcomm" /v TamokSearchRegister /f >/dev/null 2>&1 || true
  reg delete "$serialcomm" /v TamokSearchSilent /f >/dev/null 2>&1 || true
  rm -rf "${plugin_dirs[@]}"
  reg delete "$root" /f >/dev/null 2>&1 || true
  if [ "$had_key" = 1 ]; then reg import "$(com_winpath "$COM_TMP")\\backup.reg" >/dev/null 2>&1 || true; fi
  com_cleanup
}
trap restore_settings EXIT
reg delete "$root" /f >/dev/null 2>&1 || true

com=43
export TAMOK_UI_COM=""
if com_start_fakereg $com; then
  export TAMOK_UI_COM=$com TAMOK_UI_CONTROL=$COM_CONTROL_PORT
fi

# The device search: a register that answers only at 9600 bit/s and a port where nothing
# answers, both named in the system's list of serial ports that the local driver reads.
search_com=44 silent_com=45
export TAMOK_UI_SEARCH_COM="" TAMOK_UI_SILENT_COM=""
if [ -n "$TAMOK_UI_COM" ] && com_start_fakereg $search_com --baud 9600 &&
   com_start_fakereg $silent_com --fault silence; then
  reg add "$serialcomm" /v TamokSearchRegister /d COM$search_com /f >/dev/null 2>&1 || com_fail "SERIALCOMM"
  reg add "$serialcomm" /v TamokSearchSilent /d COM$silent_com /f >/dev/null 2>&1 || com_fail "SERIALCOMM"
  export TAMOK_UI_SEARCH_COM=$search_com TAMOK_UI_SILENT_COM=$silent_com
fi

# The test plug-ins, beside this program (its list dialog) and beside Tamok.dll (its driver
# objects' notices), for this run only.
for dir in "${plugin_dirs[@]}"; do
  mkdir -p "$dir" && cp "$TAMOK_BUILD_DIR"/tests/plugins/*.dll "$dir/" || com_fail "copying the test plug-ins"
done

# The UI test program: every form test, each with its own deadlines; the whole run has one too.
timeout -k 5 300 wine "$UI_TESTS" --gtest_color=no </dev/null | tr -d '\r' >"$COM_TMP/ui-tests.txt"
rc=${PIPESTATUS[0]}
grep -E '^\[ *(OK|FAILED|PASSED|RUN) *\]|Failure|Expected|Which is|actual|^  ' "$COM_TMP/ui-tests.txt" | grep -v '^\[ RUN' | tail -200
[ "$rc" = 0 ] || com_fail "tamok_ui_tests exit code $rc"
grep -q '^\[  PASSED  \]' "$COM_TMP/ui-tests.txt" || com_fail "tamok_ui_tests did not report its tests as passed"

com_finish
