#!/usr/bin/env bash
# The member table of the automation interface: the counts of every interface, unique DISPIDs
# and names, known types and flags.
set -uo pipefail
: "${TAMOK_SOURCE_DIR:?}"
python3 "$TAMOK_SOURCE_DIR/automation/gen_tamok.py" "$TAMOK_SOURCE_DIR/automation/Tamok.tsv" --check || exit 1
echo "com_members: passed"
