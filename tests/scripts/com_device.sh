#!/usr/bin/env bash
# The driver object against the fake register over the Win32 serial port: a status query and
# the device type and a receipt from JScript and from the early-bound C++ client, prices on half a
# kopeck from VBScript, then -1 "Нет связи" on a silent line.
set -uo pipefail
. "$TAMOK_SOURCE_DIR/tests/wine/com-env.sh"
com_only_windows
com_init
com=41
com_start_fakereg $com
case $? in
  0) ;;
  2) exit 0 ;;
  *) com_finish ;;
esac
com_register

js="$TAMOK_SOURCE_DIR/tests/wine/tamok.js"
com_cscript "$js" "$COM_TMP/js-online.txt" online $com
com_client "$COM_TMP/cpp-online.txt" early online $com
com_same_results "$COM_TMP/js-online.txt" "$COM_TMP/cpp-online.txt" online
cat "$COM_TMP/cpp-online.txt"

# A receipt, once the fake register knows the receipt commands.
com_cscript "$js" "$COM_TMP/js-receipt.txt" receipt $com
com_client "$COM_TMP/cpp-receipt.txt" early receipt $com
com_same_results "$COM_TMP/js-receipt.txt" "$COM_TMP/cpp-receipt.txt" receipt
cat "$COM_TMP/cpp-receipt.txt"

# Prices on half a kopeck: the register receives them rounded half away from zero.
com_cscript "$TAMOK_SOURCE_DIR/tests/wine/tamok.vbs" "$COM_TMP/vbs-price.txt" $com

com_control silence
com_cscript "$js" "$COM_TMP/js-silent.txt" silent $com
com_client "$COM_TMP/cpp-silent.txt" early silent $com
com_same_results "$COM_TMP/js-silent.txt" "$COM_TMP/cpp-silent.txt" silent
grep -q '^GetShortECRStatus=-1$' "$COM_TMP/cpp-silent.txt" || com_fail "the C++ client did not get -1 on a silent line"

com_finish
