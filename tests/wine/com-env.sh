# Sourced by the COM scenario scripts (tests/scripts/com_*.sh): the registered driver object in
# the Wine prefix of the Windows build, its client programs, and the fake register on a pty
# mapped to a COM port of the prefix.
#
# The scenarios register and unregister the one class of the one prefix, so they take turns:
# each holds a lock on the build folder while it runs.

com_name=$(basename "${0%.sh}")

com_only_windows() {
  if [ "${TAMOK_WINDOWS:-0}" != 1 ]; then
    echo "$com_name: a scenario of the Windows build (the COM server); nothing to do natively"
    exit 0
  fi
}

com_fail() { echo "FAIL $com_name: $*"; com_failures=$((com_failures + 1)); }

# Z:\ path of a Unix path.
com_winpath() { local p; p=$(realpath "$1"); echo "Z:${p//\//\\}"; }

com_init() {
  : "${TAMOK_BUILD_DIR:?}" "${TAMOK_SOURCE_DIR:?}"
  TAMOK_TOOLS_DIR=${TAMOK_TOOLS_DIR:-$TAMOK_BUILD_DIR/tests}
  com_failures=0
  COM_DLL="$TAMOK_BUILD_DIR/automation/Tamok.dll"
  COM_CLIENT="$TAMOK_TOOLS_DIR/comclient.exe"
  COM_TABLE="$TAMOK_SOURCE_DIR/automation/Tamok.tsv"
  [ -f "$COM_DLL" ] || { echo "FAIL $com_name: $COM_DLL was not built"; exit 1; }
  if [ -z "${WINEPREFIX:-}" ]; then
    # Run by hand: the prefix of this build, as the test pipeline sets it up.
    export TAMOK_WIN_BUILD="$TAMOK_BUILD_DIR"
    # shellcheck source=../../scripts/wine-env.sh
    . "$TAMOK_SOURCE_DIR/scripts/wine-env.sh"
  fi
  # Normally the caller keeps a wineserver running. Otherwise the first Wine program would start
  # one on this script's output; this one stays quiet and goes 30 s after its last client.
  wineserver -p30 >/dev/null 2>&1 </dev/null || true
  exec 9>"$TAMOK_BUILD_DIR/com-scenarios.lock"
  flock -w 900 9 || { echo "FAIL $com_name: the other COM scenarios kept the lock"; exit 1; }
  COM_TMP=$(mktemp -d)
  COM_FAKEREG_PIDS=()
  COM_PORT_LINKS=()
  COM_LEFTOVER=""  # a file the scenario put beside the module
  trap com_cleanup EXIT
}

com_cleanup() {
  local pid link
  com_restore_settings
  for pid in "${COM_FAKEREG_PIDS[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  for link in "${COM_PORT_LINKS[@]}"; do rm -f "$link"; done
  [ -n "$COM_LEFTOVER" ] && rm -f "$COM_LEFTOVER"
  rm -rf "$COM_TMP"
}

# The driver's settings in the prefix's registry as they are now; the clean-up puts them back.
# For scenarios whose settings page saves what it shows.
com_keep_settings() {
  COM_SETTINGS_KEY='HKCU\Software\Korvela'
  COM_SETTINGS_SAVED=0
  if com_wine reg query "$COM_SETTINGS_KEY" >/dev/null 2>&1; then
    com_wine reg export "$COM_SETTINGS_KEY" "$(com_winpath "$COM_TMP")\\settings.reg" /y >/dev/null 2>&1 ||
      com_fail "wine reg export $COM_SETTINGS_KEY"
    COM_SETTINGS_SAVED=1
  fi
}
com_restore_settings() {
  [ -n "${COM_SETTINGS_KEY:-}" ] || return 0
  com_wine reg delete "$COM_SETTINGS_KEY" /f >/dev/null 2>&1 || true
  if [ "$COM_SETTINGS_SAVED" = 1 ]; then
    com_wine reg import "$(com_winpath "$COM_TMP")\\settings.reg" >/dev/null 2>&1 || echo "$com_name: the settings were not put back"
  fi
  COM_SETTINGS_KEY=""
}

# Every Wine program gets a deadline, so that a hang fails the scenario instead of the suite.
com_wine() { timeout -k 5 120 wine "$@" </dev/null; }

com_register() {
  com_wine regsvr32 /s "$(com_winpath "$COM_DLL")" || { com_fail "regsvr32 failed ($?)"; return 1; }
}
com_unregister() {
  com_wine regsvr32 /u /s "$(com_winpath "$COM_DLL")" || { com_fail "regsvr32 /u failed ($?)"; return 1; }
}

# Runs a script under cscript; its output (without carriage returns) goes to $2. A script
# error in Wine's cscript ends the run with exit code 0, so the sentinel line must be there.
com_cscript() {
  local script=$1 out=$2; shift 2
  com_wine cscript //nologo "$(com_winpath "$script")" "$@" | tr -d '\r' >"$out"
  local rc=${PIPESTATUS[0]}
  if ! grep -q '^SENTINEL ' "$out"; then
    com_fail "$(basename "$script") $*: ended before its last line (a script error?)"
    cat "$out"
    return 1
  fi
  if [ "$rc" != 0 ]; then
    com_fail "$(basename "$script") $*: exit code $rc"
    grep '^FAIL' "$out"
    return 1
  fi
}

# The C++ client; output to $1.
com_client() {
  local out=$1; shift
  com_wine "$COM_CLIENT" "$@" | tr -d '\r' >"$out"
  local rc=${PIPESTATUS[0]}
  if [ "$rc" != 0 ]; then
    com_fail "comclient $*: exit code $rc"
    cat "$out"
    return 1
  fi
}

# A C++ program of tests/tools that checks and prints "SENTINEL ..." last; output to $2.
com_host() {
  local exe=$1 out=$2; shift 2
  local path="$TAMOK_TOOLS_DIR/$exe.exe"
  [ -f "$path" ] || { com_fail "$path was not built"; return 1; }
  com_wine "$path" "$@" | tr -d '\r' >"$out"
  local rc=${PIPESTATUS[0]}
  grep -q '^SENTINEL ' "$out" || com_fail "$exe $*: ended before its last line"
  [ "$rc" = 0 ] || { com_fail "$exe $*: exit code $rc"; cat "$out"; return 1; }
}

# Lines "key=value" of both runs must agree (lines only the C++ client can print start "cpp.").
com_same_results() {
  local js=$1 cpp=$2 what=$3
  if ! diff <(grep -v '^SENTINEL' "$js") <(grep -v '^cpp\.' "$cpp") >"$COM_TMP/diff"; then
    com_fail "$what: the JScript and the C++ client differ"
    cat "$COM_TMP/diff"
    return 1
  fi
}

# The native fake register on a pty, mapped to COM$1 of the prefix; further arguments go to
# fakereg (a fixed speed, faults armed from the start). Sets COM_CONTROL_PORT. Several ports
# may each get one; the clean-up stops them all.
com_start_fakereg() {
  local com=$1 fakereg="${TAMOK_NATIVE_TOOLS_DIR:-}/fakereg"
  shift
  if [ ! -x "$fakereg" ]; then
    echo "$com_name: no native fakereg at $fakereg; the register scenarios are skipped"
    return 2
  fi
  local dir="$COM_TMP/fakereg-com$com"
  mkdir -p "$dir"
  "$fakereg" --link "$dir/tty" --control 0 --ready-file "$dir/ready" \
    --transcript "$dir/transcript" --seconds 600 "$@" >"$dir/out" 2>&1 &
  COM_FAKEREG_PIDS+=($!)
  local i
  for i in $(seq 100); do
    [ -f "$dir/ready" ] && break
    sleep 0.1
  done
  [ -f "$dir/ready" ] || { com_fail "the fake register did not start"; cat "$dir/out"; return 1; }
  COM_CONTROL_PORT=$(sed -n 's/^control \([0-9]*\)$/\1/p' "$dir/out")
  local link="$WINEPREFIX/dosdevices/com$com"
  ln -sfn "$dir/tty" "$link"
  COM_PORT_LINKS+=("$link")
}

# One control line to the fake register; the reply must end with "ok".
com_control() {
  local reply
  reply=$(timeout 10 bash -c 'exec 3<>/dev/tcp/127.0.0.1/'"$COM_CONTROL_PORT"'; printf "%s\n" "$1" >&3;
          while IFS= read -r line <&3; do echo "$line"; case $line in ok|error*) break;; esac; done' _ "$1")
  case $reply in
    *ok) ;;
    *) com_fail "fake register control '$1': $reply"; return 1 ;;
  esac
}

com_finish() {
  if [ "$com_failures" != 0 ]; then
    echo "$com_name: $com_failures failure(s)"
    exit 1
  fi
  echo "$com_name: passed"
  exit 0
}
