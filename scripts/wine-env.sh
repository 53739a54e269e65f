# Sourced by the test and demo scripts: a private 32-bit Wine prefix inside the build tree
# (or at $TAMOK_WINEPREFIX), a Russian UTF-8 locale (ANSI code page 1251) and a persistent
# wineserver.
: "${TAMOK_WIN_BUILD:?}"
export WINEPREFIX="${TAMOK_WINEPREFIX:-$TAMOK_WIN_BUILD/wineprefix}"
export WINEARCH=win32
export WINEDEBUG=-all
export LC_ALL=ru_RU.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 </dev/null || true
  wineserver -w
fi
# Windows of the settings interface are created and driven without any display: Wine's null
# graphics driver (CI has no X server; a developer's DISPLAY must not matter either).
if ! grep -q '^"Graphics"="null"' "$WINEPREFIX/user.reg" 2>/dev/null; then
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 </dev/null || true
  wineserver -w
fi
wine_start_server() {
  wineserver -k >/dev/null 2>&1 || true
  # Kept in the foreground (-f), as a job of this shell. Started as a daemon it would lead a
  # session of its own, and the first serial port a test opens, a pty of the fake register,
  # would become its controlling terminal: when the fake register closes its end, the hang-up
  # makes this build of the server write out every object it holds (thousands of lines).
  wineserver -f -p &
  local i
  for i in $(seq 100); do
    wineserver -k0 >/dev/null 2>&1 && break
    sleep 0.05
  done
  # Bring up the prefix's own services now, so that they do not inherit (and hold open) the
  # output pipe of the first test process.
  wine cmd /c exit >/dev/null 2>&1 </dev/null || true
}
wine_stop_server() { wineserver -k >/dev/null 2>&1 || true; }
