# The Wine prefix and the virtual display that the Windows programs run in, in one place for the
# tests, the screenshot and the benchmark. Source it, then:
#
#   wine_env_prefix DIR   create (once) and export the prefix DIR with the settings below
#   wine_env_desktop_prefix DIR
#                         the same for a desktop with a window manager: the fonts only
#   wine_env_display      start Xvfb on a free display (or :$SISMOVA_DISPLAY) and export DISPLAY
#   wine_env_boot         start the prefix's wineserver and boot the prefix in the display
#   wine_env_start DIR    all three: the prefix DIR, the display, the boot
#   wine_env_stop         stop the wineserver and Xvfb started here (callers trap it on EXIT)
#
# Without the settings every closed window costs 2 s when no window manager runs, a crash opens a
# dialog that hangs, and "MS Sans Serif" falls back to a wider font so that dialogs grow.

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine_env_xvfb_pid=

wine_env_prefix() {
  export WINEPREFIX=$1
  local tries
  for tries in 1 2; do
    if grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null &&
      grep -q '"ShowCrashDialog"=dword:00000000' "$WINEPREFIX/user.reg" 2>/dev/null &&
      [[ -e $WINEPREFIX/drive_c/windows/Fonts/ms_sans_serif.ttf ]]; then
      return 0
    fi
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
      >/dev/null 2>&1
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
    # The registry reaches user.reg when the server ends.
    wineserver -w
  done
  echo "wine_env: the settings of $WINEPREFIX did not persist" >&2
  return 1
}

wine_env_desktop_prefix() {
  export WINEPREFIX=$1
  if [[ ! -e $WINEPREFIX/drive_c/windows/Fonts/ms_sans_serif.ttf ]]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
}

wine_env_display() {
  local number_file
  number_file=$(mktemp)
  if [[ -n ${SISMOVA_DISPLAY:-} ]]; then
    Xvfb ":$SISMOVA_DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    wine_env_xvfb_pid=$!
    echo "$SISMOVA_DISPLAY" >"$number_file"
  else
    # Xvfb picks a free display and writes its number once it accepts connections.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
    wine_env_xvfb_pid=$!
  fi
  local waited
  for waited in $(seq 100); do
    # The display's socket appears when the server accepts connections.
    if [[ -s $number_file && -S /tmp/.X11-unix/X$(head -n1 "$number_file") ]]; then
      export DISPLAY=":$(head -n1 "$number_file")"
      rm -f "$number_file"
      return 0
    fi
    kill -0 "$wine_env_xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$number_file"
  echo "wine_env: Xvfb did not start" >&2
  return 1
}

wine_env_boot() {
  wineserver -p
  wine wineboot >/dev/null 2>&1 </dev/null
}

wine_env_start() {
  wine_env_prefix "$1"
  wine_env_display
  wine_env_boot
}

wine_env_stop() {
  # No server left to stop (stopped already) is no failure, also under set -e.
  if [[ -n ${WINEPREFIX:-} ]]; then wineserver -k >/dev/null 2>&1 || true; fi
  if [[ -n $wine_env_xvfb_pid ]]; then
    kill "$wine_env_xvfb_pid" 2>/dev/null
    wait "$wine_env_xvfb_pid" 2>/dev/null
    wine_env_xvfb_pid=
  fi
  return 0
}
