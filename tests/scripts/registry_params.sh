#!/bin/bash
# The engine's registry parameters and logical devices as other processes see them: a fresh
# profile loads every default; after a save the key holds the value names and types that the
# settings of other installations use (Windows build: checked with `wine reg query`; native
# build: in the settings file); values of the wrong type fall back to their own defaults; add,
# rename and delete leave exactly the listed devices; two processes loading and saving at once
# never see a mixed or damaged set of values and never hang.
set -euo pipefail

: "${TAMOK_TOOLS_DIR:?}" "${TAMOK_WINDOWS:?}"
work=$(mktemp -d)
root='Software\Korvela\Tamok'

fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$TAMOK_WINDOWS" = 1 ]; then
  : "${TAMOK_BUILD_DIR:?}"
  tool=(wine "$TAMOK_TOOLS_DIR/settingsstress.exe")
  export LC_ALL=ru_RU.UTF-8
  # The driver objects of the COM scenarios read the same keys of this prefix: take turns.
  exec 9>"$TAMOK_BUILD_DIR/com-scenarios.lock"
  flock -w 900 9 || fail "the COM scenarios kept the lock"
  reg() { timeout 120 wine reg "$@" </dev/null; }
  # reg writes to a pipe in the OEM code page (866 under the Russian locale).
  query() { reg query "HKCU\\$1" "${@:2}" 2>/dev/null | iconv -f CP866 -t UTF-8 | tr -d '\r'; }
  had_key=0
  if reg query "HKCU\\$root" >/dev/null 2>&1; then
    had_key=1
    reg export "HKCU\\$root" "$(winepath -w "$work/backup.reg")" /y >/dev/null 2>&1 || fail "wine reg export"
  fi
  clear_settings() { reg delete "HKCU\\$root" /f >/dev/null 2>&1 || true; }
  cleanup() {
    clear_settings
    if [ "$had_key" = 1 ]; then reg import "$(winepath -w "$work/backup.reg")" >/dev/null 2>&1 || true; fi
    rm -rf "$work"
  }
else
  tool=("$TAMOK_TOOLS_DIR/settingsstress")
  export TAMOK_SETTINGS_FILE="$work/settings.txt"
  clear_settings() { rm -f "$TAMOK_SETTINGS_FILE"; }
  cleanup() { rm -rf "$work"; }
fi
trap cleanup EXIT

run() { timeout 120 "${tool[@]}" "$@" </dev/null | iconv -f CP1251 -t UTF-8 | tr -d '\r'; }
value() { grep "^$2=" <<<"$1" | cut -d= -f2-; }

# ---- a fresh profile ------------------------------------------------------------------------
clear_settings
shown=$(run show) || fail "show"
for expected in Timeout=100 BaudRate=1 ComNumber=1 TCPPort=211 IPAddress=127.0.0.1 PayDepartment=15 \
                CardPayType=2 WaitForPrintingDelay=1000 CommandRetryCount=1 LockTimeout=10000 \
                EscapeIP=127.0.0.1 EscapePort=1000 EscapeTimeout=1000 RealPayDepartment=1 LogOn=0 \
                UseIPAddress=0 ConnectionType=0 "LDName=Устройство №1" LDCount=1 ActiveLDNumber=1; do
  grep -qxF -- "$expected" <<<"$shown" || fail "a fresh profile does not give $expected: $shown"
done
[ -n "$(value "$shown" ComputerName)" ] || fail "no computer name by default"

# ---- what a save leaves -------------------------------------------------------------------
run set ComNumber=5 Timeout=250 ComputerName=СЕРВЕР-1 IPAddress=10.0.0.7 UseIPAddress=1 \
    LogMethods=1 CommandRetryCount=3 >/dev/null || fail "set"
run ld rename 1 "Касса №1" >/dev/null || fail "ld rename"

if [ "$TAMOK_WINDOWS" = 1 ]; then
  query "$root\\Param" | grep -v '^$' | sort >"$work/param.txt"
  sort >"$work/expected.txt" <<'END'
HKEY_CURRENT_USER\Software\Korvela\Tamok\Param
    BaudRate    REG_DWORD    0x1
    BufferingType    REG_DWORD    0x0
    CardPayEnabled    REG_DWORD    0x0
    CardPayType    REG_DWORD    0x2
    ComNumber    REG_DWORD    0x5
    CommandRetryCount    REG_DWORD    0x3
    ComputerName    REG_SZ    СЕРВЕР-1
    ConnectionType    REG_DWORD    0x0
    CurrentDevice    REG_DWORD    0x0
    EscapeIP    REG_SZ    127.0.0.1
    EscapePort    REG_DWORD    0x3e8
    EscapeTimeout    REG_DWORD    0x3e8
    IPAddress    REG_SZ    10.0.0.7
    LockTimeout    REG_DWORD    0x2710
    LogCommands    REG_DWORD    0x0
    LogMethods    REG_DWORD    0x1
    LogOn    REG_DWORD    0x0
    MobilePayEnabled    REG_DWORD    0x0
    ParamsPageIndex    REG_DWORD    0x0
    PayDepartment    REG_DWORD    0xf
    RealPayDepartment    REG_DWORD    0x1
    SaleError    REG_DWORD    0x0
    TCPPort    REG_DWORD    0xd3
    Timeout    REG_DWORD    0xfa
    UseIPAddress    REG_DWORD    0x1
    WaitForPrintingDelay    REG_DWORD    0x3e8
END
  diff -u "$work/expected.txt" "$work/param.txt" || fail "wine reg query shows other parameters"

  query "$root\\Logical Devices" /s | grep -v ComputerName >"$work/devices.txt"
  cat >"$work/expected.txt" <<'END'

HKEY_CURRENT_USER\Software\Korvela\Tamok\Logical Devices
    Number    REG_DWORD    0x1

HKEY_CURRENT_USER\Software\Korvela\Tamok\Logical Devices\0
    Baudrate    REG_DWORD    0x1
    ComNumber    REG_DWORD    0x1
    ConnectionType    REG_DWORD    0x0
    EscapeIP    REG_SZ    127.0.0.1
    EscapePort    REG_DWORD    0x3e8
    EscapeTimeout    REG_DWORD    0x3e8
    IPAddress    REG_SZ    
    Name    REG_SZ    Касса №1
    Number    REG_DWORD    0x1
    TCPPort    REG_DWORD    0x3ea
    Timeout    REG_DWORD    0x64
    UseIPAddress    REG_DWORD    0x0

END
  diff -u "$work/expected.txt" "$work/devices.txt" || fail "wine reg query shows other devices"
  query "$root\\Logical Devices\\0" /v ComputerName | grep -q 'ComputerName    REG_SZ    .' \
    || fail "the device has no computer name"
else
  # The settings file is UTF-8, one section per key.
  file="$TAMOK_SETTINGS_FILE"
  section() { K="[$1]" awk '/^\[/{on = ($0 == ENVIRON["K"]); next} on && /^"/' "$file"; }
  section 'SOFTWARE\Korvela\Tamok\Param' >"$work/param.txt"
  cat >"$work/expected.txt" <<'END'
"LogOn"=dword:00000000
"Timeout"=dword:000000fa
"BaudRate"=dword:00000001
"ComNumber"=dword:00000005
"ComputerName"="СЕРВЕР-1"
"CurrentDevice"=dword:00000000
"LockTimeout"=dword:00002710
"TCPPort"=dword:000000d3
"IPAddress"="10.0.0.7"
"UseIPAddress"=dword:00000001
"ConnectionType"=dword:00000000
"EscapeIP"="127.0.0.1"
"EscapePort"=dword:000003e8
"EscapeTimeout"=dword:000003e8
"CardPayType"=dword:00000002
"CardPayEnabled"=dword:00000000
"LogCommands"=dword:00000000
"LogMethods"=dword:00000001
"SaleError"=dword:00000000
"MobilePayEnabled"=dword:00000000
"PayDepartment"=dword:0000000f
"ParamsPageIndex"=dword:00000000
"RealPayDepartment"=dword:00000001
"WaitForPrintingDelay"=dword:000003e8
"BufferingType"=dword:00000000
"CommandRetryCount"=dword:00000003
END
  diff -u "$work/expected.txt" "$work/param.txt" || fail "the settings file holds other parameters"
  section 'SOFTWARE\Korvela\Tamok\Logical Devices' >"$work/devices.txt"
  section 'SOFTWARE\Korvela\Tamok\Logical Devices\0' | grep -v '^"ComputerName"' >>"$work/devices.txt"
  cat >"$work/expected.txt" <<'END'
"Number"=dword:00000001
"Name"="Касса №1"
"TCPPort"=dword:000003ea
"IPAddress"=""
"Number"=dword:00000001
"Timeout"=dword:00000064
"Baudrate"=dword:00000001
"ComNumber"=dword:00000001
"ConnectionType"=dword:00000000
"UseIPAddress"=dword:00000000
"EscapeIP"="127.0.0.1"
"EscapePort"=dword:000003e8
"EscapeTimeout"=dword:000003e8
END
  diff -u "$work/expected.txt" "$work/devices.txt" || fail "the settings file holds other devices"
fi

# A second process reads the same settings back.
shown=$(run show) || fail "show after save"
for expected in ComNumber=5 Timeout=250 ComputerName=СЕРВЕР-1 IPAddress=10.0.0.7 UseIPAddress=1 \
                LogMethods=1 LogOn=0 CommandRetryCount=3 "LDName=Касса №1"; do
  grep -qxF -- "$expected" <<<"$shown" || fail "after a save another process does not see $expected"
done

# ---- values of the wrong type fall back to their own defaults ---------------------------------
if [ "$TAMOK_WINDOWS" = 1 ]; then
  reg add "HKCU\\$root\\Param" /v Timeout /t REG_SZ /d abc /f >/dev/null 2>&1 || fail "wine reg add"
  reg add "HKCU\\$root\\Param" /v CommandRetryCount /t REG_DWORD /d 0 /f >/dev/null 2>&1 || fail "wine reg add"
  reg add "HKCU\\$root\\Param" /v IPAddress /t REG_DWORD /d 7 /f >/dev/null 2>&1 || fail "wine reg add"
else
  sed -i 's/^"Timeout"=dword:000000fa/"Timeout"="abc"/; s/^"CommandRetryCount"=dword:00000003/"CommandRetryCount"=dword:00000000/; s/^"IPAddress"="10.0.0.7"/"IPAddress"=dword:00000007/' \
    "$TAMOK_SETTINGS_FILE"
fi
shown=$(run show) || fail "show with values of the wrong type"
for expected in Timeout=100 CommandRetryCount=1 IPAddress=127.0.0.1 ComNumber=5 ComputerName=СЕРВЕР-1 LogMethods=1; do
  grep -qxF -- "$expected" <<<"$shown" || fail "with values of the wrong type: no $expected"
done

# ---- add, rename and delete leave exactly the listed devices ----------------------------------
[ "$(run ld add 'Касса №2')" = 2 ] || fail "ld add"
[ "$(run ld add 'Касса №3')" = 3 ] || fail "ld add"
run ld delete 1 >/dev/null || fail "ld delete"
run ld rename 3 'Третья' >/dev/null || fail "ld rename"
[ "$(run ld add 'Новая касса')" = 1 ] || fail "ld add takes the free number"
run ld delete 2 >/dev/null || fail "ld delete"
run ld rename 1 'Новая' >/dev/null || fail "ld rename"
listed=$(run ld list) || fail "ld list"
printf '1 Новая\n3 Третья\nactive 1\n' | diff -u - <(echo "$listed") || fail "ld list shows other devices"
if [ "$TAMOK_WINDOWS" = 1 ]; then
  query "$root\\Logical Devices" /s | grep -E '^HKEY|    (Name|Number) ' >"$work/devices.txt"
  cat >"$work/expected.txt" <<'END'
HKEY_CURRENT_USER\Software\Korvela\Tamok\Logical Devices
    Number    REG_DWORD    0x1
HKEY_CURRENT_USER\Software\Korvela\Tamok\Logical Devices\0
    Name    REG_SZ    Новая
    Number    REG_DWORD    0x1
HKEY_CURRENT_USER\Software\Korvela\Tamok\Logical Devices\1
    Name    REG_SZ    Третья
    Number    REG_DWORD    0x3
END
  diff -u "$work/expected.txt" "$work/devices.txt" || fail "the registry and the device list disagree"
else
  grep -F '[SOFTWARE\Korvela\Tamok\Logical Devices' "$TAMOK_SETTINGS_FILE" >"$work/keys.txt" || true
  printf '%s\n' '[SOFTWARE\Korvela\Tamok\Logical Devices]' '[SOFTWARE\Korvela\Tamok\Logical Devices\0]' \
    '[SOFTWARE\Korvela\Tamok\Logical Devices\1]' | diff -u - "$work/keys.txt" || fail "the settings file holds other device keys"
  for n in 0 1; do
    section "SOFTWARE\\Korvela\\Tamok\\Logical Devices\\$n" | grep -E '^"(Name|Number)"' >>"$work/names.txt"
  done
  printf '%s\n' '"Name"="Новая"' '"Number"=dword:00000001' '"Name"="Третья"' '"Number"=dword:00000003' \
    | diff -u - "$work/names.txt" || fail "the settings file and the device list disagree"
fi

# ---- two processes at once ------------------------------------------------------------------
clear_settings
# Natively every write rewrites the settings file, so fewer rounds cover as much interleaving.
if [ "$TAMOK_WINDOWS" = 1 ]; then rounds=100; else rounds=40; fi
timeout 300 "${tool[@]}" stress 1 $rounds </dev/null >"$work/a.txt" 2>&1 & a=$!
timeout 300 "${tool[@]}" stress 2 $rounds </dev/null >"$work/b.txt" 2>&1 & b=$!
wait $a || { cat "$work/a.txt" >&2; fail "stress process 1"; }
wait $b || { cat "$work/b.txt" >&2; fail "stress process 2"; }
grep -q "ok $rounds" "$work/a.txt" && grep -q "ok $rounds" "$work/b.txt" || fail "a stress process did not finish its rounds"
timeout 120 "${tool[@]}" stress 3 1 </dev/null >/dev/null || fail "the settings after the stress run are not one whole save"

echo "registry_params: ok"
