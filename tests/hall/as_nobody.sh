#!/bin/sh
# Runs a test program as the unprivileged user nobody, with no groups and
# no capabilities, when run as root: the hall's walls are built otherwise
# for an unprivileged hall, and CI runs as root. Skipped (77) when not root,
# where the program's own run covers it, or when nobody cannot run it.
set -eu
if [ "$(id -u)" != 0 ]; then
    echo "as_nobody: not root: the tests' own run is the unprivileged one" >&2
    exit 77
fi
group=$(id -g nobody)
if ! setpriv --reuid=nobody --regid="$group" --clear-groups test -x "$1"; then
    echo "as_nobody: nobody cannot run $1 (a folder on its path is closed to others)" >&2
    exit 77
fi
cd /tmp
exec setpriv --reuid=nobody --regid="$group" --clear-groups --inh-caps=-all --bounding-set=-all "$@"
