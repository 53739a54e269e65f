#!/usr/bin/env bash
# The settings windows on a screen of another dpi than 96: the UI tests that depend on it (the
# font dialog) run in a Wine prefix of their own whose screen has 120 dpi, with the null
# graphics driver. Every Wine process reads the dpi at its start from the prefix's
# HKCU\Control Panel\Desktop LogPixels, so the other tests keep their 96 dpi in the prefix of
# the build. The prefix stays in the build folder for the next run.
set -uo pipefail
name=$(basename "${0%.sh}")
if [ "${TAMOK_WINDOWS:-0}" != 1 ]; then
  echo "$name: a scenario of the Windows build (the settings windows); nothing to do natively"
  exit 0
fi
: "${TAMOK_BUILD_DIR:?}"
UI_TESTS="$TAMOK_BUILD_DIR/tests/ui/tamok_ui_tests.exe"
[ -f "$UI_TESTS" ] || { echo "FAIL $name: $UI_TESTS was not built"; exit 1; }

dpi=120
export WINEPREFIX="$TAMOK_BUILD_DIR/wineprefix-dpi$dpi"
export WINEARCH=win32 WINEDEBUG=-all LC_ALL=ru_RU.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
exec 9>"$WINEPREFIX.lock"
flock -w 600 9 || { echo "FAIL $name: another run kept the prefix"; exit 1; }
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  timeout -k 5 300 wineboot -i >/dev/null 2>&1 </dev/null || true
  timeout -k 5 120 wineserver -w
fi
reg() { timeout -k 5 120 wine reg "$@" >/dev/null 2>&1 </dev/null; }
reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f &&
  reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d $dpi /f ||
  { echo "FAIL $name: wine reg"; exit 1; }
# Whatever the prefix started before these values were there (its desktop) ends first.
timeout -k 5 120 wineserver -w
# This prefix's server, started here outside any pipe (its background processes would hold a
# pipe open), and gone at the end.
wineserver -p30 >/dev/null 2>&1 </dev/null || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
timeout -k 5 120 wine cmd /c exit >/dev/null 2>&1 </dev/null || true

out=$(mktemp)
TAMOK_UI_DPI=$dpi timeout -k 5 300 wine "$UI_TESTS" --gtest_color=no --gtest_filter='FontDialog.*' \
  </dev/null | tr -d '\r' >"$out"
rc=${PIPESTATUS[0]}
grep -aE '^\[ *(OK|FAILED|PASSED|RUN) *\]|Failure|Expected|Which is|actual|^  ' "$out" | grep -v '^\[ RUN'
failed=0
[ "$rc" = 0 ] || { echo "FAIL $name: tamok_ui_tests exit code $rc"; failed=1; }
grep -q '^\[  PASSED  \] [1-9]' "$out" || { echo "FAIL $name: no test of the dpi passed"; failed=1; }
rm -f "$out"
[ "$failed" = 0 ] && echo "PASS $name"
exit $failed
