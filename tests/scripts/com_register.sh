#!/usr/bin/env bash
# The module's entry points and class factory; wine regsvr32 registers the driver object
# Addin.Tamok, the 1C standard object Addin.Tamok1C and their type library, the registered type
# information equals the member table, and regsvr32 /u removes every key it wrote.
set -uo pipefail
. "$TAMOK_SOURCE_DIR/tests/wine/com-env.sh"
com_only_windows
com_init

field() { awk -F'\t' -v k="$1" -v c="$2" '$1 == k { print $c }' "$COM_TABLE"; }
clsid=$(field coclass 3 | sed -n 1p)
clsid1c=$(field coclass 3 | sed -n 2p)
help1c=$(field coclass 4 | sed -n 2p)
libid=$(field library 3)
mapfile -t iids < <(field interface 3)
dll_win=$(com_winpath "$COM_DLL")

# The value of a registry entry (the default value without a name), in UTF-8; reg.exe writes
# in the OEM code page.
reg_value() {
  local out
  if [ -n "${2:-}" ]; then out=$(com_wine reg query "$1" /v "$2" 2>/dev/null)
  else out=$(com_wine reg query "$1" /ve 2>/dev/null); fi || return 1
  printf '%s\n' "$out" | iconv -f CP866 -t UTF-8 | tr -d '\r' | sed -n 's/^ .*REG_SZ    //p' | head -1
}
expect() {  # key, value name ("" for the default), wanted value
  local got
  if ! got=$(reg_value "$1" "$2"); then com_fail "missing key $1"; return; fi
  [ "$got" = "$3" ] || com_fail "$1 ${2:-(default)}: '$got', want '$3'"
}
gone() { com_wine reg query "$1" >/dev/null 2>&1 && com_fail "still there after /u: $1"; }

keys=("HKCR\\CLSID\\$clsid" "HKCR\\Addin.Tamok" "HKCR\\CLSID\\$clsid1c" "HKCR\\Addin.Tamok1C"
      "HKCR\\TypeLib\\$libid")
for iid in "${iids[@]}"; do keys+=("HKCR\\Interface\\$iid"); done

# The entry points and the class factory, without registration.
com_client "$COM_TMP/dll.txt" dll "$(com_winpath "$COM_DLL")" && cat "$COM_TMP/dll.txt"

com_unregister  # whatever an earlier run left
for k in "${keys[@]}"; do gone "$k"; done

com_register
cls="HKCR\\CLSID\\$clsid"
expect "$cls" "" "Корвела: Тамок"
expect "$cls\\InprocServer32" "" "$dll_win"
expect "$cls\\InprocServer32" ThreadingModel Apartment
expect "$cls\\ProgID" "" "Addin.Tamok"
expect "$cls\\TypeLib" "" "$libid"
expect "$cls\\Version" "" "1.3"
expect "$cls\\MiscStatus" "" "0"
expect "$cls\\MiscStatus\\1" "" "1024"
expect "$cls\\ToolboxBitmap32" "" "$dll_win,1"
com_wine reg query "$cls\\Control" >/dev/null 2>&1 || com_fail "missing key $cls\\Control"
expect "HKCR\\Addin.Tamok" "" "Корвела: Тамок"
expect "HKCR\\Addin.Tamok\\Clsid" "" "$clsid"
cls1c="HKCR\\CLSID\\$clsid1c"
expect "$cls1c" "" "$help1c"
expect "$cls1c\\InprocServer32" "" "$dll_win"
expect "$cls1c\\InprocServer32" ThreadingModel Apartment
expect "$cls1c\\ProgID" "" "Addin.Tamok1C"
expect "$cls1c\\TypeLib" "" "$libid"
expect "$cls1c\\Version" "" "1.3"
# An automation object, not a control.
for k in Control MiscStatus ToolboxBitmap32; do
  com_wine reg query "$cls1c\\$k" >/dev/null 2>&1 && com_fail "$cls1c\\$k is there"
done
expect "HKCR\\Addin.Tamok1C" "" "$help1c"
expect "HKCR\\Addin.Tamok1C\\Clsid" "" "$clsid1c"
expect "HKCR\\TypeLib\\$libid\\1.3" "" "Корвела: Тамок"
expect "HKCR\\TypeLib\\$libid\\1.3\\409\\win32" "" "$dll_win"
for iid in "${iids[@]}"; do
  expect "HKCR\\Interface\\$iid\\TypeLib" "" "$libid"
  expect "HKCR\\Interface\\$iid\\ProxyStubClsid32" "" "{00020424-0000-0000-C000-000000000046}"
done

# The registered type information, member by member, against the table.
if com_client "$COM_TMP/typeinfo.txt" typeinfo "$(com_winpath "$COM_TABLE")"; then
  cat "$COM_TMP/typeinfo.txt"
fi

com_unregister
for k in "${keys[@]}"; do gone "$k"; done
com_client "$COM_TMP/unregistered.txt" unregistered
com_finish
