#!/usr/bin/env bash
# The driver control placed on a form by the control containers of the system under Wine. A
# site of the test's own that answers ambient UserMode false gets the 40 x 40 design-time
# window with the bitmap; atl.dll's host (a window of class "AtlAxWin" named Addin.Tamok)
# places it, and it draws itself, runs a command against the fake register through its
# IDispatch, saves a stream that a new control loads, and lets a sink hear the settings
# page's Apply; the other containers that come with Wine place it too.
set -uo pipefail
. "$TAMOK_SOURCE_DIR/tests/wine/com-env.sh"
com_only_windows
com_init
# The settings page saves what it shows.
com_keep_settings
com_register

com_host axhost "$COM_TMP/design.txt" design
cat "$COM_TMP/design.txt"
com_host axhost "$COM_TMP/others.txt" others
cat "$COM_TMP/others.txt"

# A port a logical device can hold: the settings page saves the device too.
com=31
com_start_fakereg $com || com_finish
com_host axhost "$COM_TMP/atl.txt" atl $com
cat "$COM_TMP/atl.txt"
grep -q '^atl.GetShortECRStatus=0$' "$COM_TMP/atl.txt" || com_fail "no command through the placed control"
com_finish
