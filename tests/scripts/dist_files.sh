#!/usr/bin/env bash
# The deliverable in dist/ (the build's "dist" step): exactly Tamok.dll and Tamok.dll.debug;
# the DLL under 5 MB, without debug sections, and otherwise this build's Tamok.dll section for
# section; the debug file resolves every exported entry point's address in the DLL to its
# function and source line, and the DLL's debug link leads the mingw tools to that file.
set -uo pipefail
if [ "${TAMOK_WINDOWS:-0}" != 1 ]; then
  echo "dist_files: dist/ is made by the Windows build; nothing to do natively"
  exit 0
fi
: "${TAMOK_BUILD_DIR:?}" "${TAMOK_SOURCE_DIR:?}"
dist="$TAMOK_SOURCE_DIR/dist"
dll="$dist/Tamok.dll"
debug="$dist/Tamok.dll.debug"
built="$TAMOK_BUILD_DIR/automation/Tamok.dll"
# The tools speak English here: their headings are parsed below.
tool() { local t=i686-w64-mingw32-$1; shift; LC_ALL=C "$t" "$@"; }
failures=0
fail() { echo "FAIL dist_files: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

listing=$(cd "$dist" 2>/dev/null && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
[ "$listing" = "Tamok.dll Tamok.dll.debug " ] || fail "dist/ holds '$listing', want 'Tamok.dll Tamok.dll.debug '"
[ -f "$dll" ] && [ -f "$debug" ] && [ -f "$built" ] || { echo "dist_files: missing files"; exit 1; }

size=$(stat -c %s "$dll")
echo "dist/Tamok.dll: $size bytes; dist/Tamok.dll.debug: $(stat -c %s "$debug") bytes"
[ "$size" -lt 5000000 ] || fail "dist/Tamok.dll is $size bytes, 5000000 at most"

# Section names of a PE file, one per line.
sections() { tool objdump -h "$1" | awk '$1 ~ /^[0-9]+$/ { print $2 }'; }
sections "$dll" >"$work/dist.sections"
grep -q '^\.debug' "$work/dist.sections" && fail "dist/Tamok.dll keeps debug sections"
grep -qx '\.gnu_debuglink' "$work/dist.sections" || fail "dist/Tamok.dll has no debug link"
grep -qx '\.rsrc' "$work/dist.sections" || fail "dist/Tamok.dll has no resources (type library)"
# Code, data, resources, exports, imports and relocations are the built DLL's, byte for byte.
n=0
while read -r s; do
  case $s in .debug*|.gnu_debuglink|.bss) continue ;; esac
  tool objcopy -O binary --only-section="$s" "$dll" "$work/a" &&
    tool objcopy -O binary --only-section="$s" "$built" "$work/b" || { fail "cannot read section $s"; continue; }
  cmp -s "$work/a" "$work/b" || fail "section $s differs from the built Tamok.dll"
  n=$((n + 1))
done <"$work/dist.sections"
[ "$n" -ge 8 ] || fail "only $n sections compared"

# The exported entry points: name and address, from the shipped DLL's own export table.
tool objdump -p "$dll" >"$work/headers"
base=$(awk '$1 == "ImageBase" { print $2 }' "$work/headers")
declare -A rva=()
while read -r index value; do rva[$index]=$value; done < <(
  sed -n 's/^\t\[ *\([0-9]*\)\] +base\[ *[0-9]*\] \([0-9a-f]*\) Export RVA$/\1 \2/p' "$work/headers")
mapfile -t exports < <(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\t\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p' "$work/headers")
[ -n "$base" ] && [ "${#exports[@]}" = 4 ] || fail "export table not read (ImageBase '$base', ${#exports[@]} names)"
for e in "${exports[@]}"; do
  index=${e%% *} name=${e#* }
  [ -n "${rva[$index]:-}" ] || { fail "$name: no address"; continue; }
  address=$(printf '0x%x' $((16#$base + 16#${rva[$index]})))
  # The debug file on its own, then found through the DLL's link (which checks its checksum).
  for file in "$debug" "$dll"; do
    mapfile -t where < <(tool addr2line -f -e "$file" "$address")
    case ${where[0]:-} in
      "$name"|"$name"@*) ;;
      *) fail "$(basename "$file") at $address: function '${where[0]:-}', want $name" ;;
    esac
    case ${where[1]:-} in
      */automation/ComServer.cpp:[1-9]*) ;;
      *) fail "$(basename "$file") at $address: source '${where[1]:-}', want automation/ComServer.cpp" ;;
    esac
  done
  echo "$name at $address: ${where[0]:-} ${where[1]:-}"
done

if [ "$failures" != 0 ]; then
  echo "dist_files: $failures failure(s)"
  exit 1
fi
echo "dist_files: passed"
