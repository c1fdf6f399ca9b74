#!/bin/sh
# Without a sound device the tunes play silently with the same timing: the
# program ends normally, says why once (here on standard output, as the
# front-ends do on standard error after restoring the display) and nothing
# that the audio libraries say reaches the terminal.
# Usage: sound_no_device.sh SOUND_RECORD
set -u
record=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# ALSA with a card that no machine has: alsa-lib complains loudly.
SDL_AUDIODRIVER=alsa AUDIODEV=hw:99 "$record" >"$dir/out" 2>"$dir/err"
status=$?
if [ $status -ne 0 ]; then echo "FAIL: sound_record exited with $status"; exit 1; fi
if [ -s "$dir/err" ]; then echo "FAIL: output on standard error:"; cat "$dir/err"; exit 1; fi
if ! grep -q '^cannot open the sound device (ALSA: ' "$dir/out"; then echo "FAIL: no problem line:"; cat "$dir/out"; exit 1; fi
if [ "$(wc -l <"$dir/out")" -ne 1 ]; then echo "FAIL: more than one line:"; cat "$dir/out"; exit 1; fi
cat "$dir/out"
