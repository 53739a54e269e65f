#!/usr/bin/env bash
# The main job: a receipt through the driver on the fake register.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
exec bash scripts/demo-receipt.sh
