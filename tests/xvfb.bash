# xvfb.bash: what the end-to-end test scripts share, sourced by them.

fail() { echo "FAIL: $*" >&2; exit 1; }

# Makes the test's scratch folder, $work, and sets the test to clean up when it exits: the
# processes in $app and $xev are killed, the script's own on_end runs if it has one, the
# display ends and the folder goes.
begin_test() {
  work=$(mktemp -d)
  app='' xev=''
  trap end_test EXIT
}

# Runs whole, whatever fails on the way: a process that ended before it is killed, or a step of
# on_end that fails, stops nothing after it.
end_test() {
  set +e
  [ -z "$app" ] || kill "$app" 2>/dev/null
  [ -z "$xev" ] || kill "$xev" 2>/dev/null
  if declare -F on_end >/dev/null; then on_end; fi
  stop_xvfb
  rm -rf "$work"
}

# Starts an Xvfb display of the test's own, 1280 x 1024, exports DISPLAY and sets XVFB_PID.
# Xvfb picks a free display number itself, under its lock file, and writes it to a file
# descriptor once it accepts connections: two tests starting at once never share a display.
start_xvfb() {
  local fifo number=''
  fifo=$(mktemp -u) && mkfifo -m 600 "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 & XVFB_PID=$!
  read -r -t 30 number <"$fifo" || true
  rm -f "$fifo"
  [ -n "$number" ] || { echo "FAIL: Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$number"
}

# Ends the display and waits until its server is gone, so that a display still shutting
# down cannot take a later test's socket with it.
stop_xvfb() {
  [ -n "${XVFB_PID:-}" ] || return 0
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=''
}

find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }

# Prints the id of the window whose name matches, once it is mapped; fails after 30 s.
wait_window() {
  local id
  for _ in $(seq 300); do
    id=$(find_window "$1") && [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  fail "no window named '$1' appeared"
}

# Fails unless the window, once mapped, is WIDTH x HEIGHT and centred on the 1280 x 1024
# screen, give or take DX pixels across and DY down: the room a frame that the program draws
# itself, and that X does not count, takes. Usage: expect_centred WINDOW WIDTH HEIGHT DX DY
expect_centred() {
  # shellcheck disable=SC2034 # all that xdotool's --shell sets, SCREEN and WINDOW unread
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  [ "$WIDTH" = "$2" ] && [ "$HEIGHT" = "$3" ] || fail "window is ${WIDTH}x$HEIGHT, not $2x$3"
  local off_x=$(((1280 - WIDTH) / 2 - X)) off_y=$(((1024 - HEIGHT) / 2 - Y))
  [ "${off_x#-}" -le "$4" ] && [ "${off_y#-}" -le "$5" ] || fail "window at $X,$Y is not centred"
}

# Waits until the first row of a board's dump, printed by the command, is the sentinel's.
expect_sentinel() {
  local expected='000: 01 D0 01 61 FF FF FF FF FF FF FF FF FF FF FF FF'
  for _ in $(seq 100); do
    [ "$("$@" | head -1)" = "$expected" ] && return
    sleep 0.1
  done
  fail "the board holds: $("$@" | head -1)"
}

# Starts xev, which writes into $work/xev.log every window mapped on the display, and sets $xev
# once it is seen to watch; fails at once, naming xev, when it cannot.
start_xev() {
  : >"$work/xev.log"
  stdbuf -oL xev -root -event substructure -event property >>"$work/xev.log" 2>&1 & xev=$!
  xev_sync
}

# Returns once xev has written every event of the display until now: it sets a property of the
# root window, and waits for xev to write that it changed, which the server sends after every
# event before it. Fails, naming xev and what it said, when xev has ended, or after 30 s.
xev_sync() {
  local seen
  seen=$(grep -c 'TARVIK_XEV_SYNC' "$work/xev.log" || true)
  for _ in $(seq 300); do
    kill -0 "$xev" 2>/dev/null || fail "xev does not watch the display: $(head -c 300 "$work/xev.log")"
    xprop -root -f TARVIK_XEV_SYNC 8s -set TARVIK_XEV_SYNC "$seen" 2>/dev/null || true
    [ "$(grep -c 'TARVIK_XEV_SYNC' "$work/xev.log" || true)" -gt "$seen" ] && return 0
    sleep 0.1
  done
  fail "xev wrote no event of the display within 30 s"
}

# Ends xev once it has written every event until now, and sets $maps to how many windows were
# mapped meanwhile.
stop_xev() {
  xev_sync
  kill "$xev" 2>/dev/null || true
  wait "$xev" 2>/dev/null || true
  xev=''
  maps=$(grep -c '^MapNotify' "$work/xev.log" || true)
}

# Runs the command, which must show the ERROR box and no other window, however briefly, and
# end with status 0 once Return dismisses the box.
refuses_to_start() {
  start_xev
  "$@" 2>"$work/refused.log" & app=$!
  local box status=0 maps
  box=$(wait_window '^ERROR$')
  xdotool windowfocus --sync "$box"
  xdotool key Return
  wait "$app" || status=$?
  app=''
  stop_xev
  [ "$status" = 0 ] || fail "exit status $status, not 0"
  [ "$maps" = 1 ] || fail "$maps windows were mapped: the main window was shown"
}
