#!/usr/bin/env bash
# PlantedLinks.sh: the stand-in library under wine, in a folder where Unix symbolic links,
# folders and read-only files were planted from the Linux side at every name it uses (wine
# shows such a link as the file it leads to): nothing outside the folder is read, changed,
# created or deleted, and a write that reports success has landed in the one board. Also,
# files whose names Windows cannot take, beside the board, leave it the only one.
# Usage: PlantedLinks.sh ZONBREL_SIM_EXE ZONBREL_CALL_EXE
set -euo pipefail
sim_exe=$1 call_exe=$2
export WINEDEBUG=-all WINEPREFIX="${WINEPREFIX:-$HOME/.wine}"
work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
sim() { wine "$sim_exe" "$@" 2>/dev/null | tr -d '\r'; }
call() { wine "$call_exe" "$@" 2>/dev/null | tr -d '\r'; }

for name in .lock board1.fail board1.corrupt board2.board board1.board .board1.board.1.tmp; do
  for kind in link dangling folder read-only case-variant; do
    rm -rf "$work/boards" "$work/outside" "$work/BOARDS"
    mkdir "$work/boards" "$work/outside" "$work/BOARDS"
    printf 'secret' >"$work/outside/victim"
    # A whole board's worth under the same name, in a folder whose name differs from the
    # boards' in case only.
    head -c 512 /dev/zero | tr '\0' '\253' >"$work/BOARDS/$name"
    cp "$work/BOARDS/$name" "$work/expected"
    ZONBREL_SIM_DIR=$(wine winepath -w "$work/boards" 2>/dev/null | tr -d '\r')
    export ZONBREL_SIM_DIR
    sim attach >/dev/null
    rm -f "$work/boards/$name"
    case $kind in
      link) ln -s "$work/outside/victim" "$work/boards/$name" ;;
      dangling) ln -s "$work/outside/created" "$work/boards/$name" ;;
      folder) mkdir "$work/boards/$name" ;;
      read-only) printf 'planted' >"$work/boards/$name" && chmod a-w "$work/boards/$name" ;;
      case-variant) ln -s "$work/BOARDS/$name" "$work/boards/$name" ;;
    esac

    query=$(call query)
    write=$(call write 01)
    if [ "$write" = 0 ]; then
      sim dump board1 | head -1 | grep -q '^000: 01 FF' ||
        fail "$name ($kind): the write reported success, the board holds $(sim dump board1 | head -1)"
    fi
    for command in "fail board1 7" "corrupt board1" "attach" "detach board1"; do
      # shellcheck disable=SC2086
      sim $command >/dev/null || true
    done
    [ "$(cat "$work/outside/victim" 2>/dev/null)" = secret ] ||
      fail "$name ($kind): the file a link leads to was changed or deleted"
    [ "$(ls -A "$work/outside")" = victim ] ||
      fail "$name ($kind): created outside the folder: $(ls -A "$work/outside" | tr '\n' ' ')"
    cmp -s "$work/BOARDS/$name" "$work/expected" && [ "$(ls -A "$work/BOARDS")" = "$name" ] ||
      fail "$name ($kind): the folder of another case was changed: $(ls -A "$work/BOARDS")"
    ! sim dump board1 2>/dev/null | grep -q 'AB AB' ||
      fail "$name ($kind): the board was read from the folder of another case"
    [ "$query" != 0 ] || [ "$name" != board2.board ] || [ "$kind" != link ] ||
      fail "$name ($kind): a planted board passed for the only one"
    echo "$name ($kind): query $query, write $write"
  done
done
# Names that Windows cannot take for a file (wine shows them as other names, or not at all)
# are no boards, and leave the one board the only one.
for name in 'x:y.board' 'x?y.board' 'x\y.board' 'CON.board' 'nul.board'; do
  rm -rf "$work/boards" && mkdir "$work/boards"
  ZONBREL_SIM_DIR=$(wine winepath -w "$work/boards" 2>/dev/null | tr -d '\r')
  export ZONBREL_SIM_DIR
  sim attach >/dev/null
  printf 'stray' >"$work/boards/$name"
  query=$(call query)
  write=$(call write 01)
  [ "$query" = 0 ] && [ "$write" = 0 ] || fail "beside '$name': query $query, write $write"
  echo "beside '$name': query $query, write $write"
done
echo "planted links under wine: nothing outside the folder touched"
