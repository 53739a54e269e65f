#!/usr/bin/env bash
# Installs what is missing, builds the native, sanitizer and Windows builds and runs every test.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh || { echo "set-up failed"; exit 1; }

jobs=$(nproc)
out="$root/build"
mkdir -p "$out"
status=0
summary=()

stage() {  # name, then the command
  local name=$1; shift
  echo "==== $name"
  if "$@"; then summary+=("$name: ok"); else summary+=("$name: FAILED"); status=1; fi
}

ctest_run() {  # build dir, then extra ctest options
  local dir=$1 log="$1/ctest.log"
  shift
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 "$@" 2>&1 | tee "$log")
  local rc=${PIPESTATUS[0]}
  return $rc
}

native() {
  cmake -S . -B "$out/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
  cmake --build "$out/native" -j "$jobs" && ctest_run "$out/native"
}
sanitize() {
  cmake -S . -B "$out/asan" -DCMAKE_BUILD_TYPE=Debug -DTAMOK_SANITIZE=ON -DTAMOK_BENCH=OFF >/dev/null &&
  cmake --build "$out/asan" -j "$jobs" && ASAN_OPTIONS=detect_leaks=1 ctest_run "$out/asan"
}
windows() {
  export TAMOK_WIN_BUILD="$out/win32"
  mkdir -p "$TAMOK_WIN_BUILD"
  cmake -S . -B "$TAMOK_WIN_BUILD" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMOK_NATIVE_TOOLS_DIR="$out/native/tests" >/dev/null &&
  cmake --build "$TAMOK_WIN_BUILD" -j "$jobs" || return 1
  # shellcheck source=wine-env.sh
  . scripts/wine-env.sh
  wine_start_server
  ctest_run "$TAMOK_WIN_BUILD"; local rc=$?
  wine_stop_server
  return $rc
}
fuzz() {
  [ -n "$(ls tests/fuzz/*.cpp 2>/dev/null)" ] || return 0
  CC=clang CXX=clang++ cmake -S . -B "$out/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMOK_FUZZ=ON \
        -DTAMOK_BENCH=OFF >/dev/null &&
  cmake --build "$out/fuzz" -j "$jobs" || return 1
  local rc=0
  for f in tests/fuzz/*.cpp; do
    local name; name=$(basename "$f" .cpp)
    mkdir -p "$out/fuzz/corpus-$name"
    "$out/fuzz/tests/$name" -max_total_time="${TAMOK_FUZZ_SECONDS:-60}" -rss_limit_mb=2048 \
        "$out/fuzz/corpus-$name" 2>"$out/fuzz/$name.log" || { rc=1; tail -40 "$out/fuzz/$name.log"; }
    tail -2 "$out/fuzz/$name.log"
  done
  return $rc
}

stage native native
stage sanitizers sanitize
stage windows windows
stage fuzz fuzz

echo "==== summary"
printf '%s\n' "${summary[@]}"
passed=0; failed=0
for log in "$out"/native/ctest.log "$out"/asan/ctest.log "$out"/win32/ctest.log; do
  [ -f "$log" ] || continue
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$log" | tail -1)
  [ -n "$line" ] || continue
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  f=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - f)); failed=$((failed + f))
done
echo "all builds: $passed passed, $failed failed"
exit $status
