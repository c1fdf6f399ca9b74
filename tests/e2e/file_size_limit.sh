#!/bin/sh
# Under a file-size limit (ulimit -f) a save fails with the failure report
# "Disk full" and leaves the data file whole with nothing beside it, where
# SIGXFSZ would end the program; and the sound library, which writes files of
# its own, does not end the program at start-up either.
# Usage: file_size_limit.sh VARSCRIPT [SOUND_RECORD]
set -u
varscript=$1
record=${2:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

printf '1,4000\r\n' > "$dir/OPTIONS.DAT"
printf '0,0,0,0,0,0,0,0,0,0\r\n' > "$dir/TOPSCORE.DAT"
# Through the notice screens to the options menu, then PLAY: OPTIONS.DAT is
# written, 8 bytes against a limit of 4.
cat > "$dir/save.txt" <<'SCENARIO'
program varmix
idle 5
when 24 36 "(SPACE BAR)" key SPACE
when 9 32 "    VERSION 1.0    " key SPACE
when 23 35 " (SPACE BAR)" key SPACE
when 3 30 "G A M E   O P T I O N S" click left 19 29
when 21 1 "Hit any key to return to system" key SPACE
after 0.5 key SPACE
SCENARIO
# The report goes through a pipe, which the limit does not touch.
(cd "$dir" && prlimit --fsize=4 "$varscript" save.txt; echo "runner status $?") | cat > "$dir/report"
grep -q "runner status 0" "$dir/report" || { cat "$dir/report"; fail "the runner did not finish"; }
grep -q "^20|Disk full " "$dir/report" || { cat "$dir/report"; fail "no Disk full report"; }
grep -q "^exit status: 1" "$dir/report" || { cat "$dir/report"; fail "the program did not end with status 1"; }
[ "$(od -An -c "$dir/OPTIONS.DAT" | tr -s ' ')" = " 1 , 4 0 0 0 \r \n" ] || fail "OPTIONS.DAT changed"
[ "$(ls "$dir" | tr '\n' ' ')" = "OPTIONS.DAT TOPSCORE.DAT report save.txt " ] || fail "left behind: $(ls "$dir")"
echo "save under the limit: Disk full, OPTIONS.DAT whole"

if [ -n "$record" ]; then
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/tunes.raw" prlimit --fsize=4096 "$record" >"$dir/out" 2>&1
    status=$?
    [ $status -eq 0 ] || { cat "$dir/out"; fail "the sound ended the program with status $status"; }
    echo "sound under the limit: ends normally"
fi
