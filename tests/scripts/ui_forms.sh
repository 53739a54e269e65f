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
COM_TOOLS_DIR="$TAMOK_TOOLS_DIR"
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

# The fake register of most tests follows the speed the host sets.
com=43
export TAMOK_UI_COM=""
if com_start_fakereg $com; then
  export TAMOK_UI_COM=$com TAMOK_UI_CONTROL=$COM_CONTROL_PORT
fi
# One more answers at 4800 bit/s only (a host at another speed is not heard), so that a test can
# tell at which speed the settings page talked to it; on a port a logical device can hold.
fixed_com=23
export TAMOK_UI_FIXED_COM=""
if [ -n "$TAMOK_UI_COM" ] && com_start_fakereg $fixed_com --baud 4800; then
  export TAMOK_UI_FIXED_COM=$fixed_com TAMOK_UI_FIXED_CONTROL=$COM_CONTROL_PORT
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
grep -aE '^\[ *(OK|FAILED|PASSED|RUN) *\]|Failure|Expected|Which is|actual|^  ' "$COM_TMP/ui-tests.txt" | grep -v '^\[ RUN' | tail -200
[ "$rc" = 0 ] || com_fail "tamok_ui_tests exit code $rc"
grep -q '^\[  PASSED  \]' "$COM_TMP/ui-tests.txt" || com_fail "tamok_ui_tests did not report its tests as passed"

# Apply of the page leaves its values in the registry of the prefix, for any other process.
if [ -n "$TAMOK_UI_COM" ]; then
  timeout -k 5 120 wine "$UI_TESTS" --gtest_color=no --gtest_filter=PageObject.ApplyWritesTheLogicalDeviceAndTheRegistry \
    </dev/null >"$COM_TMP/ui-apply.txt" 2>&1 || { com_fail "the Apply test failed"; cat "$COM_TMP/ui-apply.txt"; }
  ld=$(query "$root\\Tamok\\Logical Devices" /s)
  for v in 'ComNumber.*REG_DWORD.*0x7$' 'Timeout.*REG_DWORD.*0x1f4$' 'Baudrate.*REG_DWORD.*0x4$'; do
    grep -q "$v" <<<"$ld" || com_fail "wine reg query: no $v in the logical devices"$'\n'"$ld"
  done
fi

# Registered, the driver names its settings page: a class of its own, no ProgID.
com_register
page='{68E8677D-7303-40AD-9B8C-D5260C8AFFCD}'
info=$(query "HKCR\\CLSID\\$page" /s)
grep -q 'TfmPropertyPage property page' <<<"$info" || com_fail "the page's class is not registered"$'\n'"$info"
grep -q 'ProgID' <<<"$info" && com_fail "the page's class has a ProgID"
grep -q 'ThreadingModel' <<<"$info" && com_fail "the page's class names a threading model (it is single-threaded)"

# ShowProperties from a script opens the frame with the page; it is closed from outside.
com_wine cscript //nologo "$(com_winpath "$TAMOK_SOURCE_DIR/tests/wine/show-properties.js")" \
  | tr -d '\r' >"$COM_TMP/show.txt" &
show=$!
com_wine "$COM_TOOLS_DIR/uiframe.exe" close 60000 | tr -d '\r' >"$COM_TMP/frame.txt" ||
  com_fail "the property frame was not found or did not close"
wait "$show"
cat "$COM_TMP/frame.txt" "$COM_TMP/show.txt"
grep -q '^ShowProperties=0$' "$COM_TMP/show.txt" || com_fail "ShowProperties did not return 0"
grep -q '^SENTINEL end$' "$COM_TMP/show.txt" || com_fail "the script ended early"
# The class stays registered, as the other scenarios leave it.

com_finish
