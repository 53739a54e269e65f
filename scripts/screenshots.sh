#!/usr/bin/env bash
# Renders every form of the settings interface into docs/<name>.png, for people to look at
# (not a test). Under Xvfb, in a Wine prefix of its own with Wine's own fonts linked in and
# Wine drawing its own window frames, so the pictures show what a Windows user would see.
#
#   bash scripts/screenshots.sh [NAME...]     (default: every form uishots lists)
#
# Needs the Windows build (build/win32, as scripts/test.sh makes it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export TAMOK_WIN_BUILD="${TAMOK_WIN_BUILD:-$root/build/win32}"
shots="$TAMOK_WIN_BUILD/tests/ui/uishots.exe"
[ -f "$shots" ] || { echo "screenshots: build the Windows build first ($shots is missing)"; exit 1; }

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
need=()
for p in xvfb x11-apps imagemagick fonts-wine; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
convert=/usr/bin/convert

export WINEPREFIX="$TAMOK_WIN_BUILD/shots-prefix"
export WINEARCH=win32 WINEDEBUG=-all LC_ALL=ru_RU.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
display=:$((90 + RANDOM % 50))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
# The list of plug-ins shows the test plug-in, beside uishots.exe for this run only.
plugins="$TAMOK_WIN_BUILD/tests/ui/Plugins"
made_plugins=0
if [ ! -d "$plugins" ] && [ -f "$TAMOK_WIN_BUILD/tests/plugins/TestPlugin.dll" ]; then
  mkdir -p "$plugins" && cp "$TAMOK_WIN_BUILD/tests/plugins/TestPlugin.dll" "$plugins/" && made_plugins=1
fi
cleanup() {
  [ "$made_plugins" = 1 ] && rm -rf "$plugins"
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 </dev/null || true
  wineserver -w
fi
# Wine's own fonts (Tahoma, the 1251 MS Sans Serif) and its own frames (no window manager).
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
ln -sf /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 </dev/null
wine reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f >/dev/null 2>&1 </dev/null || true
wineserver -p >/dev/null 2>&1 </dev/null || true
wine cmd /c exit >/dev/null 2>&1 </dev/null || true

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  mapfile -t names < <(timeout 60 wine "$shots" list </dev/null | tr -d '\r')
  names+=(property-frame)
fi
mkdir -p docs
failed=0

# Crops the screen to the rectangle in $1 into docs/$2.png.
capture() {
  local x y w h
  read -r x y w h <"$1"
  sleep 0.5
  xwd -root -silent -display "$display" | "$convert" xwd:- -crop "${w}x${h}+${x}+${y}" +repage "png:docs/$2.png"
  echo "docs/$2.png (${w}x${h})"
}

# ShowProperties from a script: the OLE property frame with the page (registered for it).
property_frame() {
  local dll="$TAMOK_WIN_BUILD/automation/Tamok.dll" rect="$work/frame.rect"
  timeout 60 wine regsvr32 /s "$(winepath -w "$dll")" </dev/null >/dev/null 2>&1 || { echo "screenshots: regsvr32 failed"; return 1; }
  timeout -k 5 90 wine cscript //nologo "$(winepath -w "$root/tests/wine/show-properties.js")" </dev/null >/dev/null 2>&1 &
  local script=$!
  timeout -k 5 90 wine "$TAMOK_WIN_BUILD/tests/uiframe.exe" shot "$(winepath -w "$rect")" 30000 </dev/null >"$work/frame.log" 2>&1 &
  local tool=$!
  for _ in $(seq 300); do [ -s "$rect" ] && break; sleep 0.1; done
  if [ ! -s "$rect" ]; then echo "screenshots: the property frame did not open"; cat "$work/frame.log"; kill "$tool" "$script" 2>/dev/null; return 1; fi
  capture "$rect" property-frame
  touch "$rect.done"
  wait "$tool" "$script" || true
  timeout 60 wine regsvr32 /u /s "$(winepath -w "$dll")" </dev/null >/dev/null 2>&1 || true
}
for name in "${names[@]}"; do
  if [ "$name" = property-frame ]; then property_frame || failed=1; continue; fi
  rect="$work/$name.rect"
  timeout -k 5 90 wine "$shots" "$name" "$(winepath -w "$rect")" </dev/null >"$work/$name.log" 2>&1 &
  pid=$!
  for _ in $(seq 300); do [ -s "$rect" ] && break; sleep 0.1; done
  if [ ! -s "$rect" ]; then
    echo "screenshots: $name did not open"; cat "$work/$name.log"; failed=1
    kill "$pid" 2>/dev/null || true
    continue
  fi
  capture "$rect" "$name"
  touch "$rect.done"
  wait "$pid" || true
done
exit $failed
