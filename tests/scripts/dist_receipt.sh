#!/usr/bin/env bash
# The shipped file is the tested file: dist/Tamok.dll, registered with regsvr32 in a Wine
# prefix made for this run, sells and closes the README's receipt (scripts/demo-com.sh) on the
# fake register; the class is registered at dist/Tamok.dll, regsvr32 /u removes it again, and
# the run leaves nothing beside the module.
set -uo pipefail
if [ "${TAMOK_WINDOWS:-0}" != 1 ]; then
  echo "dist_receipt: dist/ is made by the Windows build; nothing to do natively"
  exit 0
fi
: "${TAMOK_BUILD_DIR:?}" "${TAMOK_SOURCE_DIR:?}" "${TAMOK_NATIVE_TOOLS_DIR:?}"
dll="$TAMOK_SOURCE_DIR/dist/Tamok.dll"
[ -f "$dll" ] || { echo "FAIL dist_receipt: $dll was not built"; exit 1; }
failures=0
fail() { echo "FAIL dist_receipt: $*"; failures=$((failures + 1)); }

# A prefix of its own, new for every run: nothing that the build's prefix holds (classes
# registered by the other scenarios, settings) can help the shipped DLL.
export TAMOK_WINEPREFIX="$TAMOK_BUILD_DIR/dist-receipt/wineprefix"
work="$TAMOK_BUILD_DIR/dist-receipt"
stop() { WINEPREFIX="$TAMOK_WINEPREFIX" wineserver -k >/dev/null 2>&1 || true; }
stop
rm -rf "$work"
mkdir -p "$work"
trap 'stop; rm -rf "$work"' EXIT
before=$(ls -A "$(dirname "$dll")")

TAMOK_DLL="$dll" TAMOK_NATIVE_BUILD="${TAMOK_NATIVE_TOOLS_DIR%/tests}" \
  bash "$TAMOK_SOURCE_DIR/scripts/demo-com.sh" >"$work/demo.out" 2>&1
rc=$?
cat "$work/demo.out"
[ "$rc" = 0 ] || fail "the receipt run ended with $rc"
grep -q '^  CloseCheck: 0 ' "$work/demo.out" || fail "no closed receipt"
grep -q 'ИТОГ *=215.30' "$work/demo.out" || fail "the tape has no total of 215.30"

# The prefix as the receipt run left it; its wineserver has stopped.
export TAMOK_WIN_BUILD="$work"
# shellcheck source=../../scripts/wine-env.sh
. "$TAMOK_SOURCE_DIR/scripts/wine-env.sh"
# A server of its own for the checks below, so that none starts on this script's output.
wineserver -p30 >/dev/null 2>&1 </dev/null || true
win() { timeout -k 5 120 wine "$@" </dev/null; }
dll_win="Z:$(realpath "$dll" | sed 's|/|\\|g')"
clsid=$(awk -F'\t' '$1 == "coclass" { print $3; exit }' "$TAMOK_SOURCE_DIR/automation/Tamok.tsv")
# reg writes in the OEM code page.
inproc=$(win reg query "HKCR\\CLSID\\$clsid\\InprocServer32" /ve 2>/dev/null |
  iconv -f CP866 -t UTF-8 | tr -d '\r' | sed -n 's/^ .*REG_SZ    //p')
[ "$inproc" = "$dll_win" ] || fail "InprocServer32 is '$inproc', want '$dll_win'"
win regsvr32 /u /s "$dll_win" || fail "regsvr32 /u failed"
win reg query "HKCR\\Addin.Tamok" >/dev/null 2>&1 && fail "Addin.Tamok still registered after /u"
win reg query "HKCR\\CLSID\\$clsid" >/dev/null 2>&1 && fail "the class key is still there after /u"

after=$(ls -A "$(dirname "$dll")")
[ "$after" = "$before" ] || fail "dist/ held '$before' before the run and '$after' after it"

if [ "$failures" != 0 ]; then
  echo "dist_receipt: $failures failure(s)"
  exit 1
fi
echo "dist_receipt: passed"
