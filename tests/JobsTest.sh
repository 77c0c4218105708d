#!/usr/bin/env bash
# JobsTest.sh: a release script stopped by a signal (packaging/jobs.bash) ends its step within
# the grace, 10 s unless given, even a step that ignores TERM; a second signal ends it at once;
# and the script ends by that signal, so that a caller's script given Ctrl-C stops as well
# instead of going on. Nothing of theirs is left at work. Each run is waited for at most a
# minute, so that a run that never ends fails the test instead of hanging it.
# Usage: JobsTest.sh
set -euo pipefail
jobs_bash=$(cd "$(dirname "$0")/../packaging" && pwd)/jobs.bash
work=$(mktemp -d)
mark=TARVIK_JOBS_TEST=$$.$RANDOM
at_work() { grep -lsxzF "$mark" /proc/[0-9]*/environ | cut -d/ -f3 | tr '\n' ' ' || true; }
trap 'kill -KILL $(at_work) 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs "$@" in a session of its own, as a terminal runs a command, with INT at its default
# (a test started in the background would inherit it ignored), in the background; prints how
# it ended into $work/ended: the signal's name, or "exit N".
start() {
  rm -f "$work/ended"
  env "$mark" python3 -c '
import os, signal, subprocess, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
code = subprocess.run(sys.argv[2:], start_new_session=True).returncode
open(sys.argv[1], "w").write(signal.Signals(-code).name if code < 0 else "exit %d" % code)
' "$work/ended" "$@" &
  runner=$!
}
# Waits until the file $1 is there, at most a minute.
await() { for _ in $(seq 600); do [ -e "$1" ] && return; sleep 0.1; done; fail "never came: $1"; }
# The process group of the run, which holds the script and, Ctrl-C's way, its caller.
group() { ps -o pgid= -p "$(pgrep -f -n "$1")" | tr -d ' '; }
# Waits for the run to end; how it ended is then in $work/ended.
finish() { await "$work/ended"; wait "$runner" || true; }

# A script whose step notes a TERM in $work/term and goes on, as a step that ignores it would;
# its EXIT trap removes its scratch file.
cat >"$work/script" <<'SCRIPT'
source "$1"
scratch=$2/scratch
touch "$scratch"
trap 'rm "$scratch"' EXIT
step bash -c 'trap "touch $0" TERM; touch $0.started; while :; do sleep 0.1; done' "$2/term"
echo "the script went on after its step"
SCRIPT

echo "== a step that ignores TERM is killed once the grace is over; the script ends by TERM"
rm -f "$work/term" "$work/term.started"
start env TARVIK_SIGNAL_GRACE=1 bash "$work/script" "$jobs_bash" "$work"
await "$work/term.started"
kill -TERM "$(pgrep -f -n "bash $work/script")"
finish
[ "$(cat "$work/ended")" = SIGTERM ] || fail "the script ended with $(cat "$work/ended"), where SIGTERM was due"
[ -e "$work/term" ] || fail "the step was never sent TERM"
[ ! -e "$work/scratch" ] || fail "the script's EXIT trap did not run"
# shellcheck disable=SC2046 # process ids, one word each
[ -z "$(at_work)" ] || fail "left at work: $(ps -o args= -p $(at_work))"

echo "== unless given, the grace is 10 s"
# A sleep that notes a pause of whole seconds and returns at once, and sleeps shorter ones.
mkdir "$work/fake"
printf '#!/bin/sh\ncase $1 in 0.*) exec /bin/sleep "$1" ;; esac\necho "$1" >>"%s/pauses"\n' "$work" \
  >"$work/fake/sleep"
chmod +x "$work/fake/sleep"
rm -f "$work/term" "$work/term.started" "$work/pauses"
start env -u TARVIK_SIGNAL_GRACE PATH="$work/fake:$PATH" bash "$work/script" "$jobs_bash" "$work"
await "$work/term.started"
kill -TERM "$(pgrep -f -n "bash $work/script")"
finish
[ "$(cat "$work/ended")" = SIGTERM ] || fail "the script ended with $(cat "$work/ended"), where SIGTERM was due"
[ "$(cat "$work/pauses")" = 10 ] || fail "the grace was $(cat "$work/pauses") s, where 10 s was due"
# shellcheck disable=SC2046 # process ids, one word each
[ -z "$(at_work)" ] || fail "left at work: $(ps -o args= -p $(at_work))"

echo "== a second signal kills the step at once, whatever the grace"
rm -f "$work/term" "$work/term.started"
start env TARVIK_SIGNAL_GRACE=100000 bash "$work/script" "$jobs_bash" "$work"
await "$work/term.started"
script=$(pgrep -f -n "bash $work/script")
kill -TERM "$script"
await "$work/term"
kill -TERM "$script"
finish
[ "$(cat "$work/ended")" = SIGTERM ] || fail "after a second TERM, the script ended with $(cat "$work/ended")"
[ ! -e "$work/scratch" ] || fail "the script's EXIT trap did not run"
# shellcheck disable=SC2046 # process ids, one word each
[ -z "$(at_work)" ] || fail "left at work: $(ps -o args= -p $(at_work))"

echo "== Ctrl-C stops the caller of a script whose step it stopped"
cat >"$work/plain" <<'SCRIPT'
source "$1"
step bash -c 'touch $0; exec sleep 100000' "$2/plain.started"
SCRIPT
cat >"$work/caller" <<'CALLER'
bash "$1" "$2" "$3"
echo "the caller went on" >"$3/went-on"
CALLER
start bash "$work/caller" "$work/plain" "$jobs_bash" "$work"
await "$work/plain.started"
# As a terminal does: INT to its foreground group, the caller and the script, not the step.
kill -INT -- "-$(group "bash $work/caller")"
finish
[ "$(cat "$work/ended")" = SIGINT ] || fail "the caller ended with $(cat "$work/ended"), where SIGINT was due"
[ ! -e "$work/went-on" ] || fail "the caller went on after Ctrl-C"
# shellcheck disable=SC2046 # process ids, one word each
[ -z "$(at_work)" ] || fail "left at work: $(ps -o args= -p $(at_work))"
echo "PASS"
