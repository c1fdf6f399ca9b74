#!/bin/sh
# The manual pages render without a warning.
set -eu
folder=$1
command -v mandoc >/dev/null || { echo "mandoc is not installed"; exit 77; }
for page in "$folder"/varmix.6 "$folder"/varguide.6 "$folder"/varmix-hall.6; do
  mandoc -Tlint -Wwarning "$page"
  if command -v groff >/dev/null; then
    warnings=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
  fi
done
echo "manual pages clean"
