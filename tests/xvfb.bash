# xvfb.bash: what the end-to-end test scripts share, sourced by them. They define fail, and
# the variables work (a scratch folder), app and xev (processes to kill when they end).

# Starts an Xvfb display of the test's own, 1280 x 1024, exports DISPLAY and sets XVFB_PID.
start_xvfb() {
  local n display=''
  for n in $(seq 70 140); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=$n; break; }
  done
  [ -n "$display" ] || { echo "FAIL: no free display" >&2; return 1; }
  Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & XVFB_PID=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  export DISPLAY=":$display"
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

# Waits until the first row of a board's dump, printed by the command, is the sentinel's.
expect_sentinel() {
  local expected='000: 01 D0 01 61 FF FF FF FF FF FF FF FF FF FF FF FF'
  for _ in $(seq 100); do
    [ "$("$@" | head -1)" = "$expected" ] && return
    sleep 0.1
  done
  fail "the board holds: $("$@" | head -1)"
}

# Runs the command, which must show the ERROR box and no other window, however briefly, and
# end with status 0 once Return dismisses the box.
refuses_to_start() {
  xev -root -event substructure >"$work/xev.log" 2>&1 & xev=$!
  sleep 0.3
  "$@" 2>"$work/refused.log" & app=$!
  local box status=0 maps
  box=$(wait_window '^ERROR$')
  xdotool windowfocus --sync "$box"
  xdotool key Return
  wait "$app" || status=$?
  app=''
  sleep 0.5
  kill "$xev"; wait "$xev" 2>/dev/null || true; xev=''
  [ "$status" = 0 ] || fail "exit status $status, not 0"
  maps=$(grep -c '^MapNotify' "$work/xev.log" || true)
  [ "$maps" = 1 ] || fail "$maps windows were mapped: the main window was shown"
}
