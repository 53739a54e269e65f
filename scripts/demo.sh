#!/usr/bin/env bash
# The main job: a receipt on the fake register through the driver, the way a point-of-sale
# program does it: Tamok.dll registered in a Wine prefix, a JScript client under cscript,
# the Win32 serial port mapped to the fake register's pty.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
exec bash scripts/demo-com.sh
