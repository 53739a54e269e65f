#!/bin/bash
# The cash link's settings file against the class library's own streaming (Free Pascal's
# Classes unit, in tests/tools/cashcfg_oracle.pas): the driver reads what that writer wrote,
# and that strict reader reads what the driver wrote, with the same values. Native build only:
# the form is the same in both builds.
set -euo pipefail

: "${TAMOK_TOOLS_DIR:?}" "${TAMOK_SOURCE_DIR:?}" "${TAMOK_WINDOWS:?}"
if [ "$TAMOK_WINDOWS" = 1 ]; then
  echo "cashcfg_oracle: the native build checks the file form"
  exit 0
fi
command -v fpc >/dev/null || { echo "FAIL: no fpc (scripts/setup.sh installs it)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
tool() { timeout 60 "$TAMOK_TOOLS_DIR/cashcfgtool" "$@"; }
oracle() { timeout 60 "$work/cashcfg_oracle" "$@"; }

cp "$TAMOK_SOURCE_DIR/tests/tools/cashcfg_oracle.pas" "$work/"
(cd "$work" && timeout 300 fpc -v0 -O1 cashcfg_oracle.pas >fpc.log 2>&1) || { cat "$work/fpc.log"; fail "fpc"; }

# The class library's file, read by the driver.
oracle write "$work/sample.cfg" || fail "the oracle does not write its sample"
oracle dump "$work/sample.cfg" >"$work/sample.oracle.txt" || fail "the oracle does not read its own sample"
tool dump "$work/sample.cfg" >"$work/sample.driver.txt" || fail "the driver does not read the sample"
diff -u "$work/sample.oracle.txt" "$work/sample.driver.txt" || fail "the driver reads other values"
grep -q 'Caption=CEE1F9E8E5 ' "$work/sample.driver.txt" || fail "the Cyrillic caption is not in the sample"

# The driver's file, read by the class library.
tool copy "$work/sample.cfg" "$work/copy.cfg" || fail "the driver does not save the sample"
oracle dump "$work/copy.cfg" >"$work/copy.oracle.txt" || fail "the oracle refuses the driver's file"
diff -u "$work/sample.oracle.txt" "$work/copy.oracle.txt" || fail "the oracle reads other values from the driver's file"

tool defaults "$work/defaults.cfg" || fail "the driver does not save its defaults"
oracle dump "$work/defaults.cfg" >"$work/defaults.oracle.txt" || fail "the oracle refuses the driver's defaults"
tool dump "$work/defaults.cfg" >"$work/defaults.driver.txt" || fail "the driver does not read its defaults"
diff -u "$work/defaults.driver.txt" "$work/defaults.oracle.txt" || fail "the defaults differ"
[ "$(head -1 "$work/defaults.oracle.txt")" = "Mode=0 Enabled=0 ItemIndex=0 Count=257" ] || fail "not 257 items"

echo "cashcfg_oracle: ok"
