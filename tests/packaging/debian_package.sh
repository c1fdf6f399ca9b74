#!/bin/sh
# The Debian package installs with dpkg, runs from PATH and removes cleanly.
# It changes the machine, so it runs only as root (as in CI).
set -eu
build=$1
here=$(dirname "$0")
[ "$(id -u)" = 0 ] || { echo "not root: the package is not installed"; exit 77; }
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is missing"; exit 77; }
if dpkg-query -W -f='${Status}' varmix 2>/dev/null | grep -q "install ok installed"; then
  echo "a varmix package is installed already; not touching it"; exit 77
fi
. "$here/tmux_lib.sh"
tmp=$(mktemp -d)
trap 'stop_tmux; dpkg -r varmix >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT

(cd "$build" && cpack -G DEB -B "$tmp/out" >/dev/null)
deb=$(ls "$tmp"/out/varmix_1.0*_*.deb)
dpkg-deb -f "$deb" Version | grep -qx "1.0" || { echo "version is not 1.0"; exit 1; }
for d in libsdl2 zlib1g console-data; do
  dpkg-deb -f "$deb" Depends | grep -q "$d" || { echo "Depends lacks $d"; exit 1; }
done
dpkg -i "$deb" >/dev/null
[ "$(command -v varmix)" = /usr/bin/varmix ] || { echo "varmix is not on PATH"; exit 1; }
home="$tmp/home"
mkdir -p "$home"
start env -u XDG_DATA_HOME HOME="$home" TERM=xterm-256color varmix
wait_for "(SPACE BAR)"
keys Escape; wait_for "VERSION 1.0"; keys Escape; wait_for "S H A R E W A R E"
keys Escape; wait_for "G A M E   O P T I O N S"
keys Escape; wait_for "T H E   E N D"
keys Escape; wait_for "EXITED:0"
stop_tmux
# The hall comes with the package and replays a game from PATH.
if [ -x "$build/tests/hall/hall_recordings" ]; then
  "$build/tests/hall/hall_recordings" "$tmp/rec" 1 >/dev/null
  varmix-hall verify "$tmp/rec/game-1.varrec" | grep -q "^accepted: the replay matches the recording to its end" ||
    { echo "the installed varmix-hall does not accept a whole game"; exit 1; }
fi
# Its service unit, which systemd finds sound with the installed program.
if [ -x /usr/bin/varmix-hall ]; then
  # The replays' own program, beside it, loads none of the service's HTTP,
  # database, text or TLS libraries.
  [ -x /usr/bin/varmix-replay ] || { echo "no varmix-replay beside varmix-hall"; exit 1; }
  if ldd /usr/bin/varmix-replay | grep -E 'lib(pq|ssl|sqlite3|icu|gnutls|krb5|ldap|boost)'; then
    echo "varmix-replay loads the service's libraries"; exit 1
  fi
  unit=/usr/lib/systemd/system/varmix-hall.service
  grep -qx "ExecStart=/usr/bin/varmix-hall serve .*" "$unit" || { echo "no service unit for the hall"; exit 1; }
  grep -q "^#VARMIX_HALL_LISTEN=" /usr/share/doc/varmix/examples/hall.conf ||
    { echo "no example of the unit's settings"; exit 1; }
  if command -v systemd-analyze >/dev/null; then
    systemd-analyze verify --man=no "$unit" || { echo "systemd-analyze finds fault with $unit"; exit 1; }
  fi
fi
dpkg -r varmix >/dev/null
[ ! -e /usr/bin/varmix ] || { echo "varmix is still installed"; exit 1; }
echo "package fine"
