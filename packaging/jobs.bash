# jobs.bash: sourced by the release scripts, so that a signal to one of them ends everything it
# started and runs its EXIT trap, which removes its scratch folders. Bash runs a trap only
# once the command in the foreground is done, so a script stopped in the middle of a build or
# a call to a time-stamp service would leave its children at work. Here each step runs as a
# job in a process group of its own, which the script waits for; INT, TERM or HUP sends TERM
# to that whole group, waits for the step itself to end, kills whatever of its group outlived
# it, waits for that to be gone and ends the script with the signal's status.
set -m
job=''
on_signal() {
  local waited
  trap '' INT TERM HUP
  if [ -n "$job" ]; then
    kill -TERM -- "-$job" 2>/dev/null || true
    wait "$job" 2>/dev/null || true
    kill -KILL -- "-$job" 2>/dev/null || true
    # KILL takes a moment: wait until none of the group is left, or 10 s for one whose
    # reaper is slow to take it.
    for ((waited = 0; waited < 100; waited++)); do
      kill -0 -- "-$job" 2>/dev/null || break
      sleep 0.1
    done
  fi
  exit $((128 + $1))
}
trap 'on_signal 1' HUP
trap 'on_signal 2' INT
trap 'on_signal 15' TERM
# Runs "$@" as a job of its own and gives back its status. It reads nothing: a job of its own
# group that read the terminal would be stopped.
step() {
  local status=0
  "$@" </dev/null &
  job=$!
  wait "$job" || status=$?
  job=''
  return "$status"
}
