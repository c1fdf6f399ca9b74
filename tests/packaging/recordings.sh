#!/bin/sh
# The launcher with VARMIX_RECORDINGS: every game is kept in that folder (a
# relative folder is the caller's), named by date and score, never replacing
# an earlier one, and each one replays to its end.
set -eu
build=$1
here=$(dirname "$0")
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }
. "$here/tmux_lib.sh"
tmp=$(mktemp -d)
trap 'stop_tmux; rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/work"
cd "$tmp/work"

# Two short games in a row, each left through the options menu's Escape.
for run in 1 2; do
  start env -u XDG_DATA_HOME HOME="$tmp/home" TERM=xterm-256color VARMIX_RECORDINGS=kept "$build/launch/varmix"
  wait_for "(SPACE BAR)"
  keys Space; sleep 0.3; keys Space; wait_for "S H A R E W A R E"
  keys Space; wait_for "G A M E   O P T I O N S"
  keys Escape; wait_for "T H E   E N D"
  keys Space; wait_for "EXITED:0"
  stop_tmux
done

count=0
for f in kept/*; do
  name=$(basename "$f")
  case $name in
    varmix-20[0-9][0-9]-[01][0-9]-[0-3][0-9]-[0-9][0-9][0-9][0-9][0-9][0-9]-score-0.varrec) ;;
    varmix-20[0-9][0-9]-[01][0-9]-[0-3][0-9]-[0-9][0-9][0-9][0-9][0-9][0-9]-score-0-2.varrec) ;;
    *) echo "unexpected name: $name"; exit 1 ;;
  esac
  report=$("$build/varscript" --replay "$f")
  echo "$report" | grep -qx "exit status: 0" || { echo "$name does not replay to its end:"; echo "$report" | tail -n 6; exit 1; }
  if echo "$report" | grep -q "^stopped:"; then echo "$name: $(echo "$report" | grep "^stopped:")"; exit 1; fi
  count=$((count + 1))
done
[ "$count" -eq 2 ] || { echo "kept $count recordings, not 2: $(ls kept)"; exit 1; }
[ ! -e "$tmp/home/.local/share/varmix/kept" ] || { echo "the folder was made in the data folder"; exit 1; }
echo passed
