#!/bin/sh
# The game's tunes through the real speaker code into SDL's disk driver, which
# writes the samples at real-time pace; then the recording is searched for the
# tones and each is checked for frequency and length.
# Usage: sound_disk_recording.sh SOUND_RECORD SOUND_ANALYSE
set -u
record=$1
analyse=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/tunes.raw" "$record" "$dir/tones.log" >"$dir/out" 2>"$dir/err"
status=$?
if [ $status -ne 0 ]; then echo "FAIL: sound_record exited with $status"; cat "$dir/out" "$dir/err"; exit 1; fi
if [ -s "$dir/out" ]; then echo "FAIL: the disk driver did not open:"; cat "$dir/out"; exit 1; fi
if [ -s "$dir/err" ]; then echo "FAIL: output on standard error:"; cat "$dir/err"; exit 1; fi

# A second opinion on the file's level: the square wave stands at a quarter
# of full scale, its band-limited edges a little above.
if command -v sox >/dev/null 2>&1; then
    stat=$(sox -t raw -e floating-point -b 32 -r 48000 -c 1 "$dir/tunes.raw" -n stat 2>&1)
    echo "$stat" | grep -E 'Length|Maximum amplitude|Minimum amplitude|RMS'
    max=$(echo "$stat" | awk '/^Maximum amplitude/ {print $3}')
    if ! awk -v m="$max" 'BEGIN { exit !(m >= 0.22 && m <= 0.34) }'; then
        echo "FAIL: peak level $max, expected about 0.25"; exit 1
    fi
fi

"$analyse" "$dir/tunes.raw" "$dir/tones.log"
