# wine.bash: a wine prefix of the run's own, and wine calls bounded in time that tell wine's
# own failures apart; sourced by every script that runs wine.

own_prefixes=()
#
# A prefix belongs to one run: its wineserver serves that run alone, and ending it ends no
# other run's programs. Making a prefix takes wine seconds, so each is a copy of a template
# made once per user and wine version, its DLLs shared by hard link (wine never writes them
# while its version stays) and everything else copied.

# Makes DIR/wine a prefix of this run's own, with a wineserver of its own, and exports it as
# WINEPREFIX with WINEDEBUG; a run may make several (use_wine_prefix switches between them),
# and end_own_wine ends their wineservers. Usage: own_wine_prefix DIR
own_wine_prefix() {
  local template
  template=$(wine_template) || return 1
  export WINEPREFIX="$1/wine" WINEDEBUG=-all
  own_prefixes+=("$WINEPREFIX")
  mkdir -p "$1"
  cp -al "$template" "$WINEPREFIX" 2>/dev/null || { rm -rf "$WINEPREFIX"; cp -a "$template" "$WINEPREFIX"; }
  local file
  while IFS= read -r -d '' file; do
    cp -p "$file" "$file.copy" && mv -f "$file.copy" "$file"
  done < <(find "$WINEPREFIX" -type f ! -path '*/windows/system32/*' -print0)
  # Its wineserver stays until the run ends it: one that ended when idle, as a wine program of
  # the run was starting, would leave that program without a server (status 1, nothing said).
  start_wineserver
}

# Starts the wineserver of the prefix in use, to stay until the run ends it, with no output of
# the run's: a server that held it would keep whoever reads the run's output waiting.
start_wineserver() {
  timeout 60 wineserver -p </dev/null >/dev/null 2>&1 ||
    { echo "FAIL: the wineserver of $WINEPREFIX did not start" >&2; return 1; }
}

# Makes DIR/wine, one of this run's own prefixes, the one wine calls use.
# Usage: use_wine_prefix DIR
use_wine_prefix() {
  local prefix
  for prefix in "${own_prefixes[@]}"; do
    [ "$prefix" = "$1/wine" ] && export WINEPREFIX=$prefix && return 0
  done
  echo "FAIL: $1/wine is no prefix of this run's own" >&2
  return 1
}

# The Windows name of a Unix path, as wine's Z: drive shows it, without starting wine.
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }

# Ends the wineservers of this run's own prefixes, which save their registries first, and
# with them only this run's wine programs; nothing where the run has made no prefix yet,
# whatever WINEPREFIX it found.
end_own_wine() {
  local prefix
  for prefix in "${own_prefixes[@]}"; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix timeout 30 wineserver -k 2>/dev/null || true
  done
}

# Ends the wine programs of the prefix in use and starts its wineserver anew: what they read
# once, at their start (the display's DPI among them), is read again.
restart_own_wine() {
  use_wine_prefix "${WINEPREFIX%/wine}" || return 1
  timeout 30 wineserver -k 2>/dev/null || true
  start_wineserver
}

# Prints the template prefix, making it first if there is none for this wine.
wine_template() {
  local cache version template made
  cache="${XDG_CACHE_HOME:-$HOME/.cache}/tarvik"
  version=$(wine --version 2>/dev/null) || { echo "FAIL: wine failed: no wine to run" >&2; return 1; }
  template="$cache/wineprefix-${version//[^A-Za-z0-9.~+-]/_}"
  mkdir -p "$cache"
  (
    flock 9
    [ -d "$template" ] && exit 0
    made=$(mktemp -d "$cache/making.XXXXXX")
    # No Mono or Gecko: they would ask to be downloaded, and no test needs them.
    WINEPREFIX="$made/wine" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' \
      timeout 300 wineboot -i >/dev/null 2>&1 &&
      WINEPREFIX="$made/wine" timeout 60 wineserver -w ||
      { rm -rf "$made"; echo "FAIL: wine failed to make a prefix" >&2; exit 1; }
    mv "$made/wine" "$template" && rm -rf "$made"
  ) 9>"$cache/wineprefix.lock" || return 1
  echo "$template"
}

# Runs a Windows program under wine within LIMIT seconds and prints what it printed (less
# wine's CR), its stderr kept apart. Wine's own failure to start it is told apart from the
# program's answer by what wine says: nothing printed but lines of wine's own ("wine: ...",
# "wine client error ..."), or status 1 with nothing printed at all, which is how a wine client ends when it lost its wineserver before the
# program ran (now and then, even with a server of its own that stays up). Such a start is
# tried once more, saying so; a second one says "wine failed", with all it printed, and gives
# status 125, as does a call that ran out of time. Any other status is the program's, given
# back as it is and never tried again: a program that ends with 3 before printing anything
# ran once. Usage: on_wine LIMIT PROGRAM [ARGS]
on_wine() {
  local limit=$1 out err status try
  shift
  err=$(mktemp)
  for try in 1 2; do
    status=0
    out=$(timeout -k 10 "$limit" wine "$@" 2>"$err") || status=$?
    out=${out//$'\r'/}
    wine_failed "$status" "$out" "$err" && [ "$try" = 1 ] || break
    echo "wine failed to start $(basename "$1") ${*:2} (status $status): trying once more" >&2
  done
  if [ "$status" = 124 ] || [ "$status" = 137 ] || wine_failed "$status" "$out" "$err"; then
    echo "wine failed: $(basename "$1") ${*:2}: status $status${out:+, printing '$out'}; wine said: $(cat "$err")" >&2
    rm -f "$err"
    return 125
  fi
  [ "$status" = 0 ] || cat "$err" >&2
  rm -f "$err"
  [ -z "$out" ] || printf '%s\n' "$out"
  return "$status"
}

# Whether a wine call that ended with STATUS, printing OUT and its stderr into ERR_FILE,
# failed to start its program: see on_wine. Usage: wine_failed STATUS OUT ERR_FILE
wine_failed() {
  [ "$1" != 0 ] && [ -z "$2" ] && ! grep -qv '^wine' "$3" || return 1
  [ -s "$3" ] || [ "$1" = 1 ]
}
