# xvfb.bash: sourced by the test scripts: start_xvfb starts an Xvfb display of the test's own,
# 1280 x 1024, exports DISPLAY and sets XVFB_PID; the caller kills it when done.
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
