#!/usr/bin/env bash
# Every member of the automation interface names its engine member directly: the generated
# forwarders compile against the engine as it is, and stop compiling when an engine member they
# use is renamed or changes its type (instead of quietly answering -12 or keeping the value to
# themselves). Each case compiles the forwarders against a copy of the engine's headers with one
# change.
set -uo pipefail
: "${TAMOK_BUILD_DIR:?}" "${TAMOK_SOURCE_DIR:?}"
if [ "${TAMOK_WINDOWS:-0}" != 1 ]; then
  echo "com_engine_binding: the forwarders belong to the Windows build; nothing to do natively"
  exit 0
fi
command=$(python3 - "$TAMOK_BUILD_DIR/compile_commands.json" <<'PY'
import json, shlex, sys
for e in json.load(open(sys.argv[1])):
    if e['file'].endswith('TamokForwarders.cpp'):
        args = shlex.split(e['command'])
        out = []
        skip = False
        for a in args:
            if skip:
                skip = False
                continue
            if a in ('-o', '-c'):
                skip = True
                continue
            out.append(a)
        print(e['directory'])
        print(shlex.join(out[:1] + ['-I@ENGINE@'] + out[1:] + ['-fsyntax-only', e['file']]))
        break
PY
)
[ -n "$command" ] || { echo "FAIL com_engine_binding: no compile command for the forwarders"; exit 1; }
dir=$(sed -n 1p <<<"$command")
cmd=$(sed -n 2p <<<"$command")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# compile CASE [FILE SED-EXPRESSION]: the forwarders against the engine headers with the edit.
compile() {
  local name=$1 file=${2:-} edit=${3:-}
  rm -rf "$tmp/engine"
  cp -r "$TAMOK_SOURCE_DIR/engine" "$tmp/engine"
  if [ -n "$file" ]; then
    sed -i -E "$edit" "$tmp/engine/$file"
    cmp -s "$TAMOK_SOURCE_DIR/engine/$file" "$tmp/engine/$file" ||
      return 0  # edited
    echo "FAIL com_engine_binding: $name: the edit changed nothing in $file"
    failures=$((failures + 1))
    return 2
  fi
  return 0
}
try() {  # name, expect (ok|error), file, sed expression
  local name=$1 expect=$2
  compile "$name" "${3:-}" "${4:-}" || return
  if (cd "$dir" && eval "${cmd//@ENGINE@/$tmp}") >"$tmp/log" 2>&1; then got=ok; else got=error; fi
  if [ "$got" != "$expect" ]; then
    echo "FAIL com_engine_binding: $name: compiling gave $got, want $expect"
    head -20 "$tmp/log"
    failures=$((failures + 1))
  else
    echo "$name: $got"
  fi
}

try "the engine as it is" ok
try "an operation renamed" error FiscalPrinter.h 's/int32_t Beep\(\);/int32_t Beep2();/'
try "an operation that gives another type" error FiscalPrinter.h 's/int32_t Beep\(\);/bool Beep();/'
try "a field renamed" error FiscalPrinterData.h 's/int32_t Department = 0;/int32_t Department2 = 0;/'
try "a field of another type" error FiscalPrinterData.h 's/int32_t Department = 0;/int64_t Department = 0;/'
try "a getter of another type" error FiscalPrinter.h 's/bool GetLogOn\(\) const;/int32_t GetLogOn() const;/'
try "a setter renamed" error FiscalPrinter.h 's/void SetComputerName\(/void SetComputerName2(/'
try "a setter of another type" error FiscalPrinter.h 's/void SetLDTimeout\(int32_t value\);/void SetLDTimeout(int64_t value);/'

[ "$failures" = 0 ] || { echo "com_engine_binding: $failures failure(s)"; exit 1; }
echo "com_engine_binding: passed"
