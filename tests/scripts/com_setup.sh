#!/usr/bin/env bash
# The install guide's setup step: docs/setup.js under cscript, with the registered driver
# object, writes "Timeouts.cfg" and "CashControl.cfg" beside the module, in their forms; run
# again with nothing changed it reports success and leaves both files as they are (so a user
# who may not write the module's folder can still save settings that did not change).
#
# The settings found before (the prefix's registry key and the files) are put back afterwards.
set -uo pipefail
. "$TAMOK_SOURCE_DIR/tests/wine/com-env.sh"
com_only_windows
com_init

root='HKCU\Software\Korvela'
reg() { timeout -k 5 120 wine reg "$@" </dev/null; }
had_key=0
if reg query "$root" >/dev/null 2>&1; then
  had_key=1
  reg export "$root" "$(com_winpath "$COM_TMP")\\backup.reg" /y >/dev/null 2>&1 || com_fail "wine reg export"
fi
module_dir=$(dirname "$COM_DLL")
files=(Timeouts.cfg CashControl.cfg)
kept_files=()
for f in "${files[@]}"; do
  if [ -f "$module_dir/$f" ]; then cp -p "$module_dir/$f" "$COM_TMP/$f" && kept_files+=("$f"); fi
done
restore_settings() {
  reg delete "$root" /f >/dev/null 2>&1 || true
  if [ "$had_key" = 1 ]; then reg import "$(com_winpath "$COM_TMP")\\backup.reg" >/dev/null 2>&1 || true; fi
  for f in "${files[@]}"; do rm -f "$module_dir/$f"; done
  for f in "${kept_files[@]}"; do cp -p "$COM_TMP/$f" "$module_dir/$f"; done
  com_cleanup
}
trap restore_settings EXIT
for f in "${files[@]}"; do rm -f "$module_dir/$f"; done
com_register

setup() {  # output to $1
  com_wine cscript //nologo "$(com_winpath "$TAMOK_SOURCE_DIR/docs/setup.js")" | tr -d '\r' >"$1"
  local rc=${PIPESTATUS[0]}
  [ "$rc" = 0 ] || com_fail "setup.js: exit code $rc"
  grep -qx 'saved' "$1" || { com_fail "setup.js did not save"; cat "$1"; }
}

setup "$COM_TMP/first.txt"
[ -f "$module_dir/Timeouts.cfg" ] && [ -f "$module_dir/CashControl.cfg" ] || com_fail "the files are not beside the module"
grep -q '^\[01\]' "$module_dir/Timeouts.cfg" || com_fail "Timeouts.cfg has no section of command 01h"
[ "$(head -c 3 "$module_dir/CashControl.cfg" | od -An -tx1 | tr -d ' \n')" = ff0a00 ] ||
  com_fail "CashControl.cfg is not in the component resource form"
before=$(stat -c '%i %Y %s' "$module_dir/Timeouts.cfg" "$module_dir/CashControl.cfg")
ls -A "$module_dir" | sort >"$COM_TMP/dir-before.txt"

setup "$COM_TMP/again.txt"
after=$(stat -c '%i %Y %s' "$module_dir/Timeouts.cfg" "$module_dir/CashControl.cfg")
[ "$after" = "$before" ] || com_fail "an unchanged save rewrote the files ($before, then $after)"
ls -A "$module_dir" | sort | diff "$COM_TMP/dir-before.txt" - || com_fail "the second save left something beside the module"

com_unregister
com_finish
