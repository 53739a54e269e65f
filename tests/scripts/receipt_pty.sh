#!/usr/bin/env bash
# ctest: run-serial
# The receipt scenarios of the Windows build, under Wine, against the native fake register:
# each scenario gets a fakereg of its own, serving a pty that the Wine prefix sees as COMn,
# so it starts from a new register and goes through the Win32 communications API and Wine's
# serial layer. Natively the same scenarios run inside tamok_tests on a pty of their own.
set -u
if [ "${TAMOK_WINDOWS:-0}" != 1 ]; then
  echo "native build: the pty scenarios run in tamok_tests (Scenarios/ReceiptOverPty.*)"
  exit 0
fi
: "${WINEPREFIX:?needs the Wine prefix of scripts/wine-env.sh}"
fakereg="${TAMOK_NATIVE_TOOLS_DIR:-}/fakereg"
if [ ! -x "$fakereg" ]; then
  echo "no native fakereg at '$fakereg': build the native tree and configure this one with -DTAMOK_NATIVE_TOOLS_DIR=<native build>/tests"
  exit 1
fi
tests_exe="$TAMOK_TOOLS_DIR/tamok_tests.exe"

work=$(mktemp -d)
dos="$WINEPREFIX/dosdevices"
com=""
fr=""
stop_fakereg() {
  if [ -n "$fr" ]; then
    kill "$fr" 2>/dev/null
    wait "$fr" 2>/dev/null
    fr=""
  fi
}
cleanup() {
  stop_fakereg
  [ -n "$com" ] && rm -f "$dos/com$com"
  rm -rf "$work"
}
trap cleanup EXIT

# A COM number nobody else in this prefix uses: the link is made atomically, then each
# fakereg replaces it with the one to its pty.
for n in $(seq 30 99); do
  if ln -s /dev/null "$dos/com$n" 2>/dev/null; then com=$n; break; fi
done
[ -n "$com" ] || { echo "no free COM number in $dos"; exit 1; }

scenarios=$(timeout 120 wine "$tests_exe" --gtest_list_tests --gtest_filter='Scenarios/ReceiptOverPty.*' |
  tr -d '\r' | awk '/^  / {print $1}')
[ -n "$scenarios" ] || { echo "no receipt scenarios listed by $tests_exe"; exit 1; }

status=0
count=0
for s in $scenarios; do
  rm -f "$work/ready"
  timeout 300 "$fakereg" --link "$dos/com$com" --ready-file "$work/ready" >"$work/fakereg.log" 2>&1 &
  fr=$!
  for _ in $(seq 100); do [ -f "$work/ready" ] && break; sleep 0.1; done
  if [ ! -f "$work/ready" ]; then
    echo "fakereg did not start"; cat "$work/fakereg.log"; status=1; stop_fakereg; break
  fi
  control=$(awk '$1 == "control" {print $2}' "$work/ready")
  if ! TAMOK_RECEIPT_COM=$com TAMOK_RECEIPT_CONTROL=$control \
      timeout 120 wine "$tests_exe" --gtest_filter="Scenarios/ReceiptOverPty.$s" >"$work/test.log" 2>&1; then
    status=1
    tr -d '\r' <"$work/test.log"
    echo "--- fakereg:"; cat "$work/fakereg.log"
  fi
  grep -q "PASSED.*1 test" "$work/test.log" || { echo "FAILED or skipped: $s"; status=1; }
  stop_fakereg
  count=$((count + 1))
done

[ $status = 0 ] && echo "receipt_pty: $count scenarios passed over COM$com" || echo "receipt_pty: FAILED"
exit $status
