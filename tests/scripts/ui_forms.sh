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
restore_settings() {
  reg delete "$root" /f >/dev/null 2>&1 || true
  if [ "$had_key" = 1 ]; then reg import "$(com_winpath "$COM_TMP")\\backup.reg" >/dev/null 2>&1 || true; fi
  com_cleanup
}
trap restore_settings EXIT
reg delete "$root" /f >/dev/null 2>&1 || true

# The fake register answers at 4800 bit/s only (a host at another speed is not heard), so that
# a test can tell at which speed the page talked to it.
com=23
export TAMOK_UI_COM=""
fakereg="${TAMOK_NATIVE_TOOLS_DIR:-}/fakereg"
if [ -x "$fakereg" ]; then
  "$fakereg" --link "$COM_TMP/ttyFR" --control 0 --baud 4800 --ready-file "$COM_TMP/ready" \
    --seconds 600 >"$COM_TMP/fakereg.out" 2>&1 &
  COM_FAKEREG_PID=$!
  for _ in $(seq 100); do [ -f "$COM_TMP/ready" ] && break; sleep 0.1; done
  if [ -f "$COM_TMP/ready" ]; then
    COM_PORT_LINK="$WINEPREFIX/dosdevices/com$com"
    ln -sfn "$COM_TMP/ttyFR" "$COM_PORT_LINK"
    export TAMOK_UI_COM=$com
    TAMOK_UI_CONTROL=$(sed -n 's/^control \([0-9]*\)$/\1/p' "$COM_TMP/fakereg.out")
    export TAMOK_UI_CONTROL
  else
    com_fail "the fake register did not start"; cat "$COM_TMP/fakereg.out"
  fi
else
  echo "$com_name: no native fakereg at $fakereg; the tests with the register are skipped"
fi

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
com_unregister

com_finish
