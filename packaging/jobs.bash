# jobs.bash: sourced by the release scripts, so that a signal to one of them ends everything it
# started and runs its EXIT trap, which removes its scratch folders. Bash runs a trap only
# once the command in the foreground is done, so a script stopped in the middle of a build or
# a call to a time-stamp service would leave its children at work. Here each step runs as a
# job in a process group of its own, which the script waits for; INT, TERM or HUP sends TERM
# to that whole group, waits for the step itself to end, for at most TARVIK_SIGNAL_GRACE
# seconds (10 unless given), kills whatever of its group is left, waits for that to be gone
# and ends the script by the same signal, as if it had not caught it: its caller then sees
# how it ended, and a caller's bash given Ctrl-C stops too. A second signal meanwhile kills
# the step's group at once.
set -m
job='' timer=''
grace=${TARVIK_SIGNAL_GRACE:-10}

# Kills the step's whole group, and the timer's that would have, and waits until none of
# either is left, or 10 s for one whose reaper is slow to take it.
kill_step() {
  local group waited
  for group in $job $timer; do
    kill -KILL -- "-$group" 2>/dev/null || true
    for ((waited = 0; waited < 100; waited++)); do
      kill -0 -- "-$group" 2>/dev/null || break
      sleep 0.1
    done
  done
}

# The command of the script's EXIT trap, if it has one.
# shellcheck disable=SC2120 # $1 is the trap's command, which "set --" puts there
exit_command() {
  local set
  set=$(trap -p EXIT)
  [ -n "$set" ] || return 0
  eval "set -- ${set#trap -- }"
  printf '%s' "$1"
}

# Ends the script by the signal $1, its EXIT trap run first. Bash runs no EXIT trap when a
# signal ends it from within a trap, so the signal is raised again from the EXIT trap itself.
die_by() {
  # shellcheck disable=SC2064,SC2119 # the signal and the EXIT command, as they are now
  trap "$(exit_command)
trap - $1; kill -$1 \$\$" EXIT
  exit
}

on_signal() {
  # shellcheck disable=SC2064 # the signal that came, now
  trap "kill_step; die_by $1" INT TERM HUP
  if [ -n "$job" ]; then
    kill -TERM -- "-$job" 2>/dev/null || true
    (sleep "$grace"; kill -KILL -- "-$job" 2>/dev/null) &
    timer=$!
    disown "$timer"
    wait "$job" 2>/dev/null || true
    kill_step
  fi
  die_by "$1"
}
trap 'on_signal HUP' HUP
trap 'on_signal INT' INT
trap 'on_signal TERM' TERM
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
