#!/usr/bin/env bash
# ctest: run-serial
# The serial link tests of the Windows build, under Wine, against the native fake register:
# fakereg serves a pty that the Wine prefix sees as COMn (a dosdevices link), so the driver
# goes through the Win32 communications API and Wine's serial layer. The tests drive the
# fake through its control port. Natively the same tests run inside tamok_tests, which starts
# the fake register on a pty itself.
set -u
if [ "${TAMOK_WINDOWS:-0}" != 1 ]; then
  echo "native build: the pty scenarios run in tamok_tests (SerialLink*)"
  exit 0
fi
: "${WINEPREFIX:?needs the Wine prefix of scripts/wine-env.sh}"
fakereg="${TAMOK_NATIVE_TOOLS_DIR:-}/fakereg"
if [ ! -x "$fakereg" ]; then
  echo "no native fakereg at '$fakereg': build the native tree and configure this one with -DTAMOK_NATIVE_TOOLS_DIR=<native build>/tests"
  exit 1
fi
tests_exe="$TAMOK_TOOLS_DIR/tamok_tests.exe"
linkcli="$TAMOK_TOOLS_DIR/linkcli.exe"

work=$(mktemp -d)
dos="$WINEPREFIX/dosdevices"
com=""
fr=""
holder=""
cleanup() {
  exec 9>&- 2>/dev/null
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  [ -n "$fr" ] && kill "$fr" 2>/dev/null
  [ -n "$fr" ] && wait "$fr" 2>/dev/null
  [ -n "$com" ] && rm -f "$dos/com$com"
  for v in TamokTest2a TamokTest2b TamokTest10 TamokTestCnca; do
    timeout 30 wine reg delete 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "$v" /f >/dev/null 2>&1
  done
  rm -rf "$work"
}
trap cleanup EXIT

# A COM number nobody else in this prefix uses: the link is made atomically, then fakereg
# replaces it with the one to its pty.
for n in $(seq 20 99); do
  if ln -s /dev/null "$dos/com$n" 2>/dev/null; then com=$n; break; fi
done
[ -n "$com" ] || { echo "no free COM number in $dos"; exit 1; }

timeout 600 "$fakereg" --link "$dos/com$com" --ready-file "$work/ready" >"$work/fakereg.log" 2>&1 &
fr=$!
for _ in $(seq 100); do [ -f "$work/ready" ] && break; sleep 0.1; done
[ -f "$work/ready" ] || { echo "fakereg did not start"; cat "$work/fakereg.log"; exit 1; }
control=$(awk '$1 == "control" {print $2}' "$work/ready")
echo "fake register: $(head -1 "$work/ready") as COM$com, control port $control"

status=0
export TAMOK_FAKEREG_COM=$com TAMOK_FAKEREG_CONTROL=$control
timeout 300 wine "$tests_exe" --gtest_filter='SerialLink.*:Faults/SerialLinkScenario.*' || status=1

# A port that a second Wine process holds open.
mkfifo "$work/hold.in"
timeout 200 wine "$linkcli" hold --com "$com" --seconds 180 <"$work/hold.in" >"$work/hold.out" 2>&1 &
holder=$!
exec 9>"$work/hold.in"
for _ in $(seq 100); do grep -q held "$work/hold.out" 2>/dev/null && break; sleep 0.1; done
if grep -q held "$work/hold.out"; then
  TAMOK_FAKEREG_HELD_COM=$com timeout 120 wine "$tests_exe" --gtest_filter='SerialLink.APortHeldUnderWine' || status=1
else
  echo "the holding process did not open COM$com:"; cat "$work/hold.out"; status=1
fi
exec 9>&-
wait "$holder" 2>/dev/null
holder=""

# The ports the system lists: numeric order, each once, names without a number left out.
key='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
timeout 30 wine reg add "$key" /v TamokTest10 /t REG_SZ /d COM10 /f >/dev/null
timeout 30 wine reg add "$key" /v TamokTest2a /t REG_SZ /d COM2 /f >/dev/null
timeout 30 wine reg add "$key" /v TamokTest2b /t REG_SZ /d COM2 /f >/dev/null
timeout 30 wine reg add "$key" /v TamokTestCnca /t REG_SZ /d CNCA0 /f >/dev/null
ports=$(timeout 60 wine "$linkcli" ports | tr -d '\r')
echo "ports: $(echo $ports)"
two=$(grep -nx COM2 <<<"$ports" | cut -d: -f1)
ten=$(grep -nx COM10 <<<"$ports" | cut -d: -f1)
if [ "$(grep -cx COM2 <<<"$ports")" != 1 ] || [ -z "$ten" ] || [ "$two" -ge "$ten" ] || grep -q CNCA <<<"$ports"; then
  echo "FAILED: the system port list is not COM2 before COM10, each once, without CNCA0"
  status=1
fi

[ $status = 0 ] && echo "serial_pty: all passed" || { echo "serial_pty: FAILED"; echo "--- fakereg:"; cat "$work/fakereg.log"; }
exit $status
