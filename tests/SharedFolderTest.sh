#!/usr/bin/env bash
# SharedFolderTest.sh: writers of one board folder in processes that share no lock table (two
# wine prefixes, each with its wineserver; the Linux library beside wine) each write their own
# address of one board over and over: every write is answered 0, and none is lost, neither at
# the end nor for a moment, as a watcher reading the board all along would see. And a board
# that the Linux side protects, over and over, while wine writes it keeps its bytes and its
# protection for as long as it is protected (wine, unlike Windows, lets a file that is
# read-only be replaced, so only the folder's lock keeps a write out once it has looked). And
# the lock files that wine makes: made for their owner and his group alone (0640 under the
# umask 022), and a wine reader who can and locks the lock for reading keeps writes
# waiting, to the bound, never letting one through while he holds it.
# Usage: SharedFolderTest.sh ZONBREL_CALL ZONBREL_SIM WINDOWS_BIN_DIR
set -euo pipefail
source "$(dirname "$0")/win32/wine.bash"
linux_call=$1 linux_sim=$2 windows=$3
times=250
[ -e "$windows/zonbrel-call.exe" ] ||
  { echo "SKIP: no Windows build in $windows (cmake --preset windows && cmake --build --preset windows)"; exit 77; }

work=$(mktemp -d)
# Another user reaches the folder, as he would a shared one; the lock files keep him out.
chmod 755 "$work"
umask 022
writers=()
trap 'kill "${writers[@]}" 2>/dev/null || true; end_own_wine; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

own_wine_prefix "$work/a"
own_wine_prefix "$work/b"
export ZONBREL_SIM_DIR=$work/boards
ZONBREL_SIM_DIR=$(windows_path "$work/boards") on_wine 60 "$windows/zonbrel-sim.exe" attach >/dev/null

# Writes 1 ... $times at ADDRESS, in the background, into $work/ADDRESS; the Linux library
# pauses a little after each write, so that its writes span those under wine.
# Usage: linux_writer ADDRESS | wine_writer PREFIX ADDRESS
linux_writer() { "$linux_call" count "$1" "$times" 20 >"$work/$1" & writers+=($!); }
wine_writer() {
  use_wine_prefix "$work/$1"
  ZONBREL_SIM_DIR=$(windows_path "$work/boards") \
    on_wine 500 "$windows/zonbrel-call.exe" count "$2" "$times" >"$work/$2" &
  writers+=($!)
}

# The board's 512 bytes, in hex, one a word.
board_bytes() { "$linux_sim" dump board1 | cut -c6-; }

# Whether the writers still write, for a watcher beside them.
writing() { [ ! -e "$work/done" ]; }

# Waits for the writers, then for the watcher started beside them, and fails with what it
# found.
stop_watcher() {
  wait_writers || fail "a writer failed"
  touch "$work/done"
  wait "$watcher" || fail "the watcher could not read the board"
  rm "$work/done"
  [ ! -e "$work/lost" ] || fail "$(cat "$work/lost")"
}

# Reads the board over and over while the writers write: a byte that goes back to a smaller
# one is a write lost, if only until its writer's next. Usage: watch_board ADDRESS...
watch_board() {
  local -A seen=()
  local address byte
  while writing; do
    local -a bytes
    read -ra bytes <<<"$(board_bytes)"
    for address in "$@"; do
      byte=$((16#${bytes[$address]}))
      [ "$byte" = 255 ] && continue
      [ "$byte" -ge "${seen[$address]:-0}" ] ||
        { echo "address $address went back from ${seen[$address]} to $byte" >"$work/lost"; return; }
      seen[$address]=$byte
    done
  done
}

# Waits for the writers, then checks that each address was answered 0 every time and holds
# its writer's last byte, 250 (FA).
# Usage: expect_every_write_kept ADDRESS...
expect_every_write_kept() {
  stop_watcher
  local address failed
  local -a held
  read -ra held <<<"$(board_bytes)"
  for address in "$@"; do
    [ "$(wc -l <"$work/$address")" = "$times" ] || fail "address $address: only $(wc -l <"$work/$address") writes answered"
    failed=$(awk '$2 != 0' "$work/$address" | head -5 | tr '\n' ' ')
    [ -z "$failed" ] || fail "address $address: writes answered otherwise than 0: $failed..."
    [ "${held[$address]}" = FA ] ||
      fail "address $address holds ${held[$address]}, where its last write, acknowledged, was FA"
  done
}
wait_writers() {
  local job status=0
  for job in "${writers[@]}"; do wait "$job" || status=1; done
  writers=()
  return $status
}

echo "== two wine prefixes, each with its wineserver, write one board"
wine_writer a 1
wine_writer b 2
watch_board 1 2 & watcher=$!
expect_every_write_kept 1 2

echo "== the Linux library beside wine writes one board"
linux_writer 3
wine_writer a 4
linux_writer 5
watch_board 3 4 5 & watcher=$!
expect_every_write_kept 3 4 5

echo "== the Linux library protects the board, over and over, while wine writes it"
# Protects the board, reads it twice, unprotects it and reads it once more (when writes may
# land), until the writers are done: while it is protected no write may land, nor leave it
# writable.
protect_board() {
  local file=$work/boards/board1.board before after
  while writing; do
    "$linux_sim" protect board1 >/dev/null || { echo "protect failed" >"$work/lost"; return; }
    before=$(board_bytes)
    after=$(board_bytes)
    [ "$before" = "$after" ] && [ $((0$(stat -c %a "$file") & 0222)) = 0 ] ||
      { echo "a write landed on the protected board, which is now $(stat -c %a "$file")" >"$work/lost"; return; }
    "$linux_sim" unprotect board1 >/dev/null || { echo "unprotect failed" >"$work/lost"; return; }
    board_bytes >/dev/null
  done
}
wine_writer a 6
protect_board & watcher=$!
stop_watcher
# Answered 0 or 5 (protected), and the last write answered 0 is the one the board holds (FF,
# erased, when none was).
failed=$(awk '$2 != 0 && $2 != 5' "$work/6" | head -5 | tr '\n' ' ')
[ -z "$failed" ] || fail "address 6: writes answered otherwise than 0 or 5: $failed..."
last=$(awk '$2 == 0 { last = $1 } END { printf "%02X", last ? last % 256 : 255 }' "$work/6")
read -ra held <<<"$(board_bytes)"
[ "${held[6]}" = "$last" ] ||
  fail "address 6 holds ${held[6]}, where its last write answered 0 was $last"
echo "$(grep -c ' 5$' "$work/6") of $times writes found the board protected"

echo "== the lock files wine made open to their owner and group alone (another user's open: OrdinaryUserTest.sh); a reader who locks one holds writes up"
boards=$(windows_path "$work/boards")
for name in .lock .door; do
  [ "$(stat -c %a "$work/boards/$name")" = 640 ] ||
    fail "wine made $name $(stat -c %a "$work/boards/$name"), where 640 was due"
done
# A wine reader of the same user, who can open it, keeps it locked until his input ends.
mkfifo "$work/let-go"
wine "$windows/zonbrel-call.exe" read-lock "$boards\.lock" <"$work/let-go" >"$work/reader" 2>/dev/null &
writers+=($!)
exec 3>"$work/let-go"
for _ in $(seq 600); do grep -q . "$work/reader" && break; sleep 0.1; done
[ "$(tr -d '\r' <"$work/reader")" = held ] || fail "the wine reader: $(cat "$work/reader")"
answer=$(ZONBREL_SIM_DIR=$boards on_wine 60 "$windows/zonbrel-call.exe" write 01)
[ "$answer" = 170 ] || fail "a write while a reader held the lock answered $answer, where 170 was due"
exec 3>&-
wait_writers
answer=$(ZONBREL_SIM_DIR=$boards on_wine 60 "$windows/zonbrel-call.exe" write 02)
[ "$answer" = 0 ] || fail "a write once the reader let go answered $answer"
echo "PASS"
