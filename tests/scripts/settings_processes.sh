#!/bin/bash
# Settings written by one process are what other processes see: a second instance of the
# tool, `wine reg` (Windows build: types REG_DWORD, REG_SZ, REG_BINARY and Cyrillic intact) or
# the settings file itself (native build). Two writers at once lose nothing.
set -euo pipefail

: "${TAMOK_TOOLS_DIR:?}" "${TAMOK_WINDOWS:?}"
work=$(mktemp -d)
key="Software\\TamokTests\\script-$$"

if [ "$TAMOK_WINDOWS" = 1 ]; then
  tool=(wine "$TAMOK_TOOLS_DIR/settingstool.exe")
else
  tool=("$TAMOK_TOOLS_DIR/settingstool")
  export TAMOK_SETTINGS_FILE="$work/settings.txt"
fi

cleanup() {
  timeout 60 "${tool[@]}" delete "$key" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
run() { timeout 120 "${tool[@]}" "$@"; }

run write-sample "$key" || fail "write-sample"
run check-sample "$key" || fail "a second process does not read the sample back"

if [ "$TAMOK_WINDOWS" = 1 ]; then
  # reg writes to a pipe in the OEM code page (866 under the Russian locale).
  LC_ALL=ru_RU.UTF-8 timeout 120 wine reg query "HKCU\\$key" /s 2>/dev/null | iconv -f CP866 -t UTF-8 | tr -d '\r' \
    >"$work/query.txt" || fail "wine reg query"
  cat >"$work/expected.txt" <<END

HKEY_CURRENT_USER\\$key
    Blob    REG_BINARY    0102FF
    Empty    REG_SZ    
    Name    REG_SZ    Устройство №1
    Negative    REG_DWORD    0xffffffff
    Timeout    REG_DWORD    0x64

HKEY_CURRENT_USER\\$key\\0
    Number    REG_DWORD    0x5

HKEY_CURRENT_USER\\$key\\Подключение
    Порт    REG_SZ    COM1

END
  diff -u "$work/expected.txt" "$work/query.txt" || fail "wine reg query shows other values"

  LC_ALL=ru_RU.UTF-8 timeout 120 wine reg add "HKCU\\$key\\FromReg" /v Text /t REG_SZ /d "Касса №2" /f >/dev/null 2>&1 \
    || fail "wine reg add"
  LC_ALL=ru_RU.UTF-8 timeout 120 wine reg add "HKCU\\$key\\FromReg" /v Count /t REG_DWORD /d 42 /f >/dev/null 2>&1 \
    || fail "wine reg add"
else
  file="$TAMOK_SETTINGS_FILE"
  for line in "[${key}]" '"Timeout"=dword:00000064' '"Negative"=dword:ffffffff' '"Name"="Устройство №1"' \
              '"Empty"=""' '"Blob"=hex:01,02,ff' "[${key}\\0]" '"Number"=dword:00000005' \
              "[${key}\\Подключение]" '"Порт"="COM1"'; do
    grep -qxF -- "$line" "$file" || fail "the settings file lacks the line $line"
  done
  # A person (or another program) adds a key by hand.
  printf '\n[%s\\FromReg]\n"Text"="Касса №2"\n"Count"=dword:0000002a\n' "$key" >>"$file"
fi
run check-reg "$key" || fail "values written by another program read wrong"

# Two writers at once: every value of both arrives.
timeout 300 "${tool[@]}" hammer "$key\\Load" A 150 & a=$!
timeout 300 "${tool[@]}" hammer "$key\\Load" B 150 & b=$!
wait $a || fail "writer A"
wait $b || fail "writer B"
count=$(run count "$key\\Load" | tr -d '\r')
[ "$count" = 300 ] || fail "two writers left $count values of 300"

run delete "$key" || fail "delete"
if run count "$key" >/dev/null 2>&1; then fail "the key is still there after delete"; fi
echo "settings_processes: ok"
