# A headless Wine session for the Windows tests, sourced by scripts/test.sh
# (and by wine_run.sh when run alone): a fresh 64-bit prefix in a temporary
# folder and an Xvfb display of its own, ended by wine_session_stop.
#   wine_session_start   exports WINEPREFIX, DISPLAY, WINEDEBUG, WINEDLLOVERRIDES
#   wine_session_own     the same for a test that drives boxes: a session of
#                        its own, made from the running one when there is one
#   wine_session_stop    ends the Wine server and Xvfb, removes the prefix

# A Unix path as the session's programs name it, and back, as Wine maps
# them (C: is the prefix's drive_c, Z: is /). Worked out here rather than by
# winepath, which starts a Wine process and, while a server starts or stops,
# now and then prints nothing.
dos() {
  local path=$1
  [[ $path = /* ]] || path=$PWD/$path
  local c=$WINEPREFIX/drive_c
  if [[ $path = "$c" || $path = "$c"/* ]]; then path=C:${path#"$c"}; else path=Z:$path; fi
  [[ $path = ?: ]] && path=$path/
  printf '%s\n' "${path//\//\\}"
}
unix_path() {
  local path=${1//\\//}
  case $path in
  [Cc]:*) printf '%s\n' "$WINEPREFIX/drive_c${path:2}" ;;
  [Zz]:*) printf '%s\n' "${path:2}" ;;
  *) echo "unix_path: not a path of drive C: or Z:: $1" >&2; return 1 ;;
  esac
}

# An Xvfb display in the session's folder: exports DISPLAY.
wine_session_display() {
  local fifo=$wine_session_dir/display
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >"$wine_session_dir/xvfb.log" 2>&1 &
  wine_session_xvfb=$!
  local number
  read -r -t 30 number <"$fifo" || { echo "wine session: Xvfb did not start" >&2; return 1; }
  export DISPLAY=:$number
}

wine_session_start() {
  wine_session_dir=$(mktemp -d)
  export WINEPREFIX=$wine_session_dir/prefix WINEARCH=win64 WINEDEBUG=-all
  # No Mono or Gecko installer boxes in a fresh prefix.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  wine_session_display || return 1
  wineboot -i >"$wine_session_dir/wineboot.log" 2>&1 || { echo "wine session: wineboot failed" >&2; return 1; }
  # Wine draws the buttons of a caption with its Marlett font (Debian's
  # fonts-wine), which it does not look for in its own data folder: without
  # it in the prefix they come out as the letters "0 1 r".
  local font=/usr/share/wine/fonts/marlett.ttf
  if [ -f "$font" ]; then
    cp "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
  else
    echo "wine session: no $font (fonts-wine): the captions' buttons are drawn as letters" >&2
  fi
  # No window manager runs: Wine draws the frames and captions itself.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  wineserver -w
}

# Tests that run side by side in one session share one desktop: a program
# that shows a window there takes the front, and a box that loses the front
# loses its focus, so a key typed into it meanwhile goes nowhere (Enter on a
# focused button is taken as the dialog's IDOK, Tab moves to the first
# control). A person has a desktop of their own; so has each test that
# drives boxes: its own X display and its own Wine server, on a copy of the
# running session's prefix (its DLLs, which Wine only reads, as hard links).
# With no session running, it starts one.
wine_session_own() {
  if [ -z "${WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
    wine_session_start
    return
  fi
  local template=$WINEPREFIX
  wine_session_dir=$(mktemp -d)
  mkdir "$wine_session_dir/prefix"
  tar -C "$template" --exclude=./wineserver --exclude=./drive_c/windows/system32 --exclude=./drive_c/windows/winsxs -cf - . |
    tar -C "$wine_session_dir/prefix" -xf - || { echo "wine session: cannot copy $template" >&2; return 1; }
  cp -al "$template/drive_c/windows/system32" "$template/drive_c/windows/winsxs" \
    "$wine_session_dir/prefix/drive_c/windows/" || { echo "wine session: cannot link $template" >&2; return 1; }
  export WINEPREFIX=$wine_session_dir/prefix
  wine_session_display || return 1
  # The server stays until wine_session_stop: one that ends between two
  # commands of the test (as an idle one does after a few seconds) can fail
  # the next one that meets it going.
  wineserver -p
}

wine_session_stop() {
  [ -n "${wine_session_dir:-}" ] || return 0
  wineserver -k 2>/dev/null || true
  # Debian's Wine names the server's folder (in the temporary folder) in the
  # prefix; the server leaves it behind.
  local server
  server=$(cat "$WINEPREFIX/wineserver" 2>/dev/null) || server=
  case $server in
    */*) ;;
    wine-?*) rm -rf "${TMPDIR:-/tmp}/$server" ;;
  esac
  kill "$wine_session_xvfb" 2>/dev/null || true
  wait "$wine_session_xvfb" 2>/dev/null || true
  rm -rf "$wine_session_dir"
  wine_session_dir=
}
