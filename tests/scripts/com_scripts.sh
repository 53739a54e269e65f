#!/usr/bin/env bash
# The driver object from scripts under cscript (JScript and VBScript) and from the C++ client
# early-bound through the ITamok48 method table: properties, the BOOL, currency, date and text
# conversions, -12 for operations not built, and MethodSupported / PropertySupported for every
# member of the table by its English and its Russian name.
set -uo pipefail
. "$TAMOK_SOURCE_DIR/tests/wine/com-env.sh"
com_only_windows
com_init
com_register

js="$TAMOK_SOURCE_DIR/tests/wine/tamok.js"
com_cscript "$js" "$COM_TMP/js-offline.txt" offline &&
  com_client "$COM_TMP/cpp-offline.txt" early offline &&
  com_same_results "$COM_TMP/js-offline.txt" "$COM_TMP/cpp-offline.txt" offline
grep '^FAIL' "$COM_TMP/cpp-offline.txt" 2>/dev/null && com_fail "the C++ client's own checks"

com_cscript "$TAMOK_SOURCE_DIR/tests/wine/tamok.vbs" "$COM_TMP/vbs.txt"

# Every member by both names, from JScript (the table in front of the script, as \u escapes)
# and from the C++ client.
python3 - "$COM_TABLE" "$js" "$COM_TMP/names.js" <<'PY'
import sys
table, script, out = sys.argv[1:]
esc = lambda s: ''.join(c if 32 <= ord(c) < 127 and c not in '"\\' else '\\u%04x' % ord(c) for c in s)
rows = []
chain = []
for line in open(table, encoding='utf-8'):
    c = line.rstrip('\n').split('\t')
    if c[0] == 'interface' and (not chain or c[3] != 'IDispatch'):
        chain.append(c[1])  # the 1C standard interface stands alone on IDispatch
    if c[0] == 'member' and c[1] in chain:
        rows.append('["%s","%s","%s"]' % ('m' if c[5] == 'method' else 'p', esc(c[3]), esc(c[4])))
with open(out, 'w', encoding='ascii') as f:
    f.write('var MEMBERS = [\n' + ',\n'.join(rows) + '];\n')
    f.write(open(script, encoding='ascii').read())
PY
if com_cscript "$COM_TMP/names.js" "$COM_TMP/js-names.txt" names; then
  grep '^names=' "$COM_TMP/js-names.txt"
fi
com_client "$COM_TMP/cpp-names.txt" names "$(com_winpath "$COM_TABLE")" && cat "$COM_TMP/cpp-names.txt"

# The call log: a log configuration beside the module sends every line to a file.
log4d="${COM_DLL%.dll}.log4d"
COM_LEFTOVER=$log4d
log="$COM_TMP/calls.log"
printf 'log4d.rootLogger=DEBUG, file\nlog4d.appender.file.fileName=%s\n' "$(com_winpath "$COM_TMP")\\calls.log" >"$log4d"
com_cscript "$js" "$COM_TMP/js-logging.txt" logging
rm -f "$log4d"
if [ ! -f "$log" ]; then
  com_fail "no call log was written"
else
  iconv -f CP1251 -t UTF-8 "$log" | tr -d '\r' >"$COM_TMP/calls.txt"
  count() { grep -cE "$1" "$COM_TMP/calls.txt"; }
  [ "$(count '(^|[^A-Za-z_])Beep$')" = 1 ] || com_fail "the entry line of Beep is not there exactly once"
  [ "$(count 'Beep: -?[0-9]+$')" = 1 ] || com_fail "the exit line of Beep is not there exactly once"
  [ "$(count 'Set_Password: \*+$')" = 1 ] || com_fail "Set_Password is not logged masked"
  [ "$(count 'Get_Password: \*+$')" = 1 ] || com_fail "Get_Password is not logged masked"
  [ "$(count 'Password: [0-9]')" = 0 ] || com_fail "a password reached the log in the clear"
  [ "$(count 'Set_LogOn: True$')" = 1 ] || com_fail "the exit line of Set_LogOn is missing"
  # Once the second object has switched LogMethods off, the first one writes nothing.
  [ "$(count 'Set_LogMethods: ')" = 0 ] || com_fail "the exit line of Set_LogMethods was written"
  if [ "$com_failures" != 0 ] || [ -n "${COM_VERBOSE:-}" ]; then cat "$COM_TMP/calls.txt"; fi
fi

com_finish
