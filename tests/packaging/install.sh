#!/bin/sh
# An installation into a temporary prefix has the layout a packager expects,
# and its launcher prepares the player's data folder once, then keeps it.
set -eu
build=$1
here=$(dirname "$0")
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }
. "$here/tmux_lib.sh"
tmp=$(mktemp -d)
trap 'stop_tmux; rm -rf "$tmp"' EXIT

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
cd "$tmp/prefix"
for f in bin/varmix bin/varguide libexec/varmix/varmix share/varmix/OPTIONS.DAT share/varmix/TOPSCORE.DAT \
         share/man/man6/varmix.6 share/man/man6/varguide.6 share/doc/varmix/README.md share/doc/varmix/LICENSE \
         share/doc/varmix/docs/hall.md; do
  [ -e "$f" ] || { echo "missing: $f"; exit 1; }
done
if [ -e libexec/varmix/varmix-window ]; then
  for f in bin/varmix-window bin/varguide-window share/applications/varmix.desktop \
           share/icons/hicolor/scalable/apps/varmix.svg; do
    [ -e "$f" ] || { echo "missing: $f"; exit 1; }
  done
fi
if [ -e "$build/hall/varmix-hall" ]; then
  for f in bin/varmix-hall bin/varmix-replay share/man/man6/varmix-hall.6 lib/systemd/system/varmix-hall.service \
           share/doc/varmix/examples/hall.conf; do
    [ -e "$f" ] || { echo "missing: $f"; exit 1; }
  done
fi
[ -x bin/varmix ] || { echo "bin/varmix is not executable"; exit 1; }
[ "$(od -An -c share/varmix/OPTIONS.DAT | tr -s ' ')" = " 5 , 1 4 0 0 0 \r \n" ] || { echo "bad OPTIONS.DAT"; exit 1; }

home="$tmp/home"
mkdir -p "$home"
data="$home/.local/share/varmix"

# First run: the data folder appears with the default files, and the title shows.
start env -u XDG_DATA_HOME HOME="$home" TERM=xterm-256color "$tmp/prefix/bin/varmix"
wait_for "(SPACE BAR)"
cmp "$data/OPTIONS.DAT" share/varmix/OPTIONS.DAT
cmp "$data/TOPSCORE.DAT" share/varmix/TOPSCORE.DAT
# Title (two stages), notice, then Escape in the options menu and a key on THE END.
keys Space; wait_for "VERSION 1.0"; keys Space; wait_for "S H A R E W A R E"
keys Space; wait_for "G A M E   O P T I O N S"
keys Escape; wait_for "T H E   E N D"
keys Space; wait_for "EXITED:0"
stop_tmux

# Second run: a player's changed scores survive.
printf '900,800,0,0,0,0,0,0,0,0\r\n' > "$data/TOPSCORE.DAT"
start env -u XDG_DATA_HOME HOME="$home" TERM=xterm-256color "$tmp/prefix/bin/varmix"
wait_for "(SPACE BAR)"
keys Escape; wait_for "VERSION 1.0"; keys Escape; wait_for "S H A R E W A R E"
keys Escape; wait_for "G A M E   O P T I O N S"
keys Escape; wait_for "T H E   E N D"
keys Escape; wait_for "EXITED:0"
[ "$(cat "$data/TOPSCORE.DAT")" = "$(printf '900,800,0,0,0,0,0,0,0,0\r\n')" ] || { echo "scores were overwritten"; exit 1; }
echo "installation and launcher fine"
