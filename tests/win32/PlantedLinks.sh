#!/usr/bin/env bash
# PlantedLinks.sh: the stand-in library under wine, in a folder where Unix symbolic links,
# folders and read-only files were planted from the Linux side at every name it uses (wine
# shows such a link as the file it leads to): each answers the codes of its row, nothing
# outside the folder is read, changed, created or deleted, and a write that reports success
# has landed in the one board. Also, files whose names Windows cannot take, beside the board,
# leave it the only one. Given NAMEs, only their rows run ("unnameable" for those files).
# Usage: PlantedLinks.sh ZONBREL_SIM_EXE ZONBREL_CALL_EXE [NAME...]
set -euo pipefail
sim_exe=$1 call_exe=$2
shift 2
chosen=("$@")
chosen() { [ ${#chosen[@]} -eq 0 ] || [[ " ${chosen[*]} " == *" $1 "* ]]; }
source "$(dirname "$0")/wine.bash"
work=$(mktemp -d)
trap 'end_own_wine; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
own_wine_prefix "$work"
ln -s "$work" "$WINEPREFIX/dosdevices/d:"
ln -s "$work/e" "$WINEPREFIX/dosdevices/e:"
# Runs a program under wine and prints what it printed; a program that ends with an error
# fails the run, saying what it printed, unless `may_fail` is given first. Wine's own failure
# always fails the run, saying so.
run() {
  local may_fail=false out status
  [ "$1" = may_fail ] && may_fail=true && shift
  out=$(on_wine 60 "$@" 2>"$work/stderr") && status=0 || status=$?
  [ "$status" != 125 ] || fail "$(cat "$work/stderr")"
  [ "$status" = 0 ] || $may_fail ||
    fail "$(basename "$1") ${*:2}: ended with $status, printing '$out' $(cat "$work/stderr")"
  printf '%s\n' "$out"
}
sim() { run "$sim_exe" "$@"; }
call() { run "$call_exe" "$@"; }

# name, then query and write for each kind: link, dangling link, folder, read-only file,
# link to the same name in a folder whose name differs in case only, link to the same path on
# another drive (wine gives each drive letter a volume of its own, so only the volume tells
# the two files apart). A lock, or the door to it, that is no file of the folder's own, or
# one left behind that cannot be cleared, cannot be taken (5); a failure marker that cannot
# be read fails the write (30), one that holds no number fails it as a write fault (29); a
# dangling link looks like no file at all under wine; a corruption marker is used only when it
# can be removed, which under wine only a writable file of the folder's can; a link is never
# a board (2 where it stands at the only board's name), a regular file always is (536870913:
# more than one; 30: a board of the wrong size).
rows='
.lock               0 5   0 5   0 5   0 5           0 5   0 5
.door               0 5   0 5   0 5   0 5           0 5   0 5
board1.fail         0 30  0 0   0 30  0 29          0 30  0 30
board1.corrupt      0 0   0 0   0 0   0 0           0 0   0 0
board2.board        0 0   0 0   0 0   536870913 536870913 0 0 0 0
board1.board        2 2   2 2   2 2   0 30          2 2   2 2
.board1.board.1.tmp 0 0   0 0   0 0   0 0           0 0   0 0
'
victim=$(head -c 512 /dev/zero | tr '\0' '\067')  # 512 bytes of 37, a whole board's worth
while read -r name codes; do
  [ -n "$name" ] && chosen "$name" || continue
  read -ra expected <<<"$codes"
  i=0
  for kind in link dangling folder read-only case-variant other-drive; do
    rm -rf "$work/boards" "$work/outside" "$work/BOARDS" "$work/e"
    mkdir "$work/boards" "$work/outside" "$work/BOARDS" "$work/e" "$work/e/boards"
    printf '%s' "$victim" >"$work/outside/victim"
    # A whole board's worth under the same name, in a folder whose name differs from the
    # boards' in case only, and in the folder of the same name on drive E:.
    head -c 512 /dev/zero | tr '\0' '\253' >"$work/BOARDS/$name"
    cp "$work/BOARDS/$name" "$work/expected"
    cp "$work/BOARDS/$name" "$work/e/boards/$name"
    ZONBREL_SIM_DIR=$(windows_path "$work/boards")
    # The boards are D:\boards, and the same path on E: the other folder.
    if [ "$kind" = other-drive ]; then ZONBREL_SIM_DIR='D:\boards'; fi
    export ZONBREL_SIM_DIR
    sim attach >/dev/null
    rm -f "$work/boards/$name"
    case $kind in
      link) ln -s "$work/outside/victim" "$work/boards/$name" ;;
      dangling) ln -s "$work/outside/created" "$work/boards/$name" ;;
      folder) mkdir "$work/boards/$name" ;;
      read-only) printf 'planted' >"$work/boards/$name" && chmod a-w "$work/boards/$name" ;;
      case-variant) ln -s "$work/BOARDS/$name" "$work/boards/$name" ;;
      other-drive) ln -s "$work/e/boards/$name" "$work/boards/$name" ;;
    esac

    query=$(call query)
    write=$(call write 01)
    dump=$(run may_fail "$sim_exe" dump board1)
    [ "$query $write" = "${expected[i]} ${expected[i + 1]}" ] ||
      fail "$name ($kind): query $query, write $write, where ${expected[i]} ${expected[i + 1]} were due"
    if [ "$write" = 0 ]; then
      [[ $dump == "000: 01 FF"* ]] ||
        fail "$name ($kind): the write reported success, the board holds ${dump%%$'\n'*}"
    fi
    for command in "fail board1 7" "corrupt board1" "attach" "detach board1"; do
      # shellcheck disable=SC2086 # the command and its arguments, a word each
      run may_fail "$sim_exe" $command >/dev/null
    done
    [ "$(cat "$work/outside/victim" 2>/dev/null)" = "$victim" ] ||
      fail "$name ($kind): the file a link leads to was changed or deleted"
    [ "$(ls -A "$work/outside")" = victim ] ||
      fail "$name ($kind): created outside the folder: $(ls -A "$work/outside" | tr '\n' ' ')"
    cmp -s "$work/BOARDS/$name" "$work/expected" && [ "$(ls -A "$work/BOARDS")" = "$name" ] ||
      fail "$name ($kind): the folder of another case was changed: $(ls -A "$work/BOARDS")"
    cmp -s "$work/e/boards/$name" "$work/expected" && [ "$(ls -A "$work/e/boards")" = "$name" ] ||
      fail "$name ($kind): the folder on drive E: was changed: $(ls -A "$work/e/boards")"
    [[ $dump != *"AB AB"* && $dump != *"37 37"* ]] ||
      fail "$name ($kind): the board was read from outside the folder: ${dump%%$'\n'*}"
    echo "$name ($kind): query $query, write $write"
    i=$((i + 2))
  done
done <<<"$rows"
# Names that Windows cannot take for a file (wine shows them as other names, or not at all)
# are no boards, and leave the one board the only one.
unnameable=()
chosen unnameable && unnameable=('x:y.board' 'x?y.board' 'x\y.board' 'CON.board' 'nul.board')
for name in "${unnameable[@]}"; do
  rm -rf "$work/boards" && mkdir "$work/boards"
  ZONBREL_SIM_DIR=$(windows_path "$work/boards")
  export ZONBREL_SIM_DIR
  sim attach >/dev/null
  printf 'stray' >"$work/boards/$name"
  query=$(call query)
  write=$(call write 01)
  [ "$query" = 0 ] && [ "$write" = 0 ] || fail "beside '$name': query $query, write $write"
  echo "beside '$name': query $query, write $write"
done
echo "planted links under wine: nothing outside the folder touched"
