#!/usr/bin/env bash
# A whole receipt on the fake register through the driver: two sales, a discount, a cash
# payment with change and an X report, each with its result code, then the register's tape.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
build="$root/build/native"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target receiptdemo >/dev/null
exec "$build/tests/receiptdemo" "$@"
