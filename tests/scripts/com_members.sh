#!/usr/bin/env bash
# The member table of the automation interface: the counts of every interface, unique DISPIDs
# and names, known types and flags. In the Windows build also the list of members whose
# engine side is not built yet (they answer -12).
set -uo pipefail
: "${TAMOK_SOURCE_DIR:?}" "${TAMOK_BUILD_DIR:?}"
python3 "$TAMOK_SOURCE_DIR/automation/gen_tamok.py" "$TAMOK_SOURCE_DIR/automation/Tamok.tsv" --check || exit 1
if [ "${TAMOK_WINDOWS:-0}" = 1 ]; then
  pending="$TAMOK_BUILD_DIR/automation/tamok_pending.exe"
  [ -f "$pending" ] || { echo "FAIL: $pending was not built"; exit 1; }
  if [ -z "${WINEPREFIX:-}" ]; then
    export TAMOK_WIN_BUILD="$TAMOK_BUILD_DIR"
    . "$TAMOK_SOURCE_DIR/scripts/wine-env.sh"
  fi
  wineserver -p30 >/dev/null 2>&1 </dev/null || true
  timeout -k 5 120 wine "$pending" </dev/null | tr -d '\r' | tail -1 || { echo "FAIL: tamok_pending"; exit 1; }
fi
echo "com_members: passed"
