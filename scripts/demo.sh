#!/usr/bin/env bash
# The main job: a register command through the driver to the fake register.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
exec bash scripts/demo-link.sh
