#!/usr/bin/env python3
"""The hall's command lines, over the real program: every option's value is
taken whole or refused with status 2 and the option's name and what it takes;
good values are taken (the hall serves with them, stopped by SIGTERM).

    hall_cli.py HALL RECORDINGS

RECORDINGS is hall_recordings, which makes the games `submit` sends."""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile

HALL = sys.argv[1]
MAKER = sys.argv[2]
PG = "postgresql://hall@127.0.0.1:1/hall"  # never reached: the values are refused first

# (arguments, the words the refusal must hold)
REFUSED = [
    (["serve", "--listen", "127.0.0.1:abc"], "--listen takes ADDR:PORT"),
    (["serve", "--listen", "127.0.0.1:80x80"], "--listen takes ADDR:PORT"),
    (["serve", "--listen", "127.0.0.1:65536"], "--listen takes ADDR:PORT"),
    (["serve", "--listen", "127.0.0.1:-1"], "--listen takes ADDR:PORT"),
    (["serve", "--listen", "127.0.0.1:"], "--listen takes ADDR:PORT"),
    (["serve", "--listen", "8081"], "--listen takes ADDR:PORT"),
    (["serve", "--listen", "localhost:8081"], "--listen takes ADDR:PORT"),
    (["serve", "--listen", "127.0.0.1: 8081"], "--listen takes ADDR:PORT"),
    (["serve", "--rate", "zero"], "--rate takes the uploads a minute from one client, a whole number from 1"),
    (["serve", "--rate", "0"], "--rate takes"),
    (["serve", "--rate", "10x"], "--rate takes"),
    (["serve", "--rate", "+10"], "--rate takes"),
    (["serve", "--rate", "99999999999999999999"], "--rate takes"),
    (["serve", "--timeout", "1.5"], "--timeout takes seconds"),
    (["serve", "--timeout", ""], "--timeout takes seconds"),
    (["serve", "--workers", "-1"], "--workers takes the replays at once"),
    (["serve", "--wait", "61"], "--wait takes seconds, a whole number from 0 to 60"),
    (["serve", "--lease", "0"], "--lease takes seconds"),
    (["serve", "--idle", "5s"], "--idle takes seconds"),
    (["serve", "--connections", "0x20"], "--connections takes"),
    (["serve", "--rate", "5", "--rate", "6"], "--rate is given twice"),
    (["serve", "--rate"], "missing value: --rate"),
    (["serve", "--speed", "3"], "unknown option or missing value: --speed"),
    (["serve", "--rate", "\x1b[31mred"], "not \"?[31mred\""),
    (["worker", "--db", PG, "--jobs", "two"], "--jobs takes the replays at once"),
    (["worker", "--db", PG, "--jobs", "0"], "--jobs takes"),
    (["worker", "--db", PG, "--lease", "30 "], "--lease takes seconds"),
    (["worker", "--db", PG, "--idle", "-5"], "--idle takes seconds"),
    (["remove", "12a", "--reason", "spam"], "not an entry id: 12a"),
    (["name", "close", "Ada"], "name takes release, open or close, a NAME, and for close --reason"),
    (["name", "open", "Ada", "--reason", "why"], "name takes release, open or close"),
    (["name", "forget", "Ada"], "name takes release, open or close"),
    (["names", "Ada"], "names takes no argument"),
    (["submit", "ftp://127.0.0.1/", "game.varrec", "--name", "Ada"], "submit takes the hall's address"),
    (["submit", "http://127.0.0.1:99999", "game.varrec", "--name", "Ada"], "submit takes the hall's address"),
]

# Halls that plain http:// would reach across a network: no key goes there.
BEYOND = ["http://hall.invalid:8081", "http://127.0.0.1.hall.invalid/", "http://0.0.0.0:8081",
          "http://[::ffff:127.0.0.1]:8081", "http://[fe80::1]:8081"]

# Values the hall takes: it serves with them.
TAKEN = [
    ["--listen", "127.0.0.1:0"],
    ["--listen", "[::1]:0", "--rate", "1", "--timeout", "3600", "--wait", "0"],
    ["--listen", "127.0.0.1:0", "--workers", "2", "--connections", "10000", "--lease", "1", "--idle", "3600"],
]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


with tempfile.TemporaryDirectory(prefix="hall-cli-") as work:
    env = {"PATH": "/usr/bin:/bin", "TMPDIR": work, "HOME": work}
    for args, words in REFUSED:
        done = subprocess.run([HALL, *args], env=env, capture_output=True, text=True, timeout=30)
        first = done.stderr.splitlines()[0] if done.stderr else ""
        check(done.returncode == 2 and words in first and "\x1b" not in done.stderr,
              "%r: status %d, %r" % (args, done.returncode, first))
    for n, args in enumerate(TAKEN):
        db = os.path.join(work, "hall-%d.sqlite" % n)
        hall = subprocess.Popen([HALL, "serve", "--db", db, *args], env=env, stderr=subprocess.PIPE, text=True)
        line = hall.stderr.readline()
        serving = re.search(r"serving http://\S+:(\d+)/", line)
        check(serving and int(serving.group(1)) > 0, "%r: %r" % (args, line))
        hall.send_signal(signal.SIGTERM)
        check(hall.wait(timeout=30) == 0, "%r: stops with status 0" % args)
        hall.stderr.close()

    # submit keeps each name's key in the player's own file and sends it.
    subprocess.run([MAKER, os.path.join(work, "rec"), "3"], check=True, capture_output=True)
    game = lambda n: os.path.join(work, "rec", "game-%d.varrec" % n)
    config = os.path.join(work, "config")
    player = dict(env, XDG_CONFIG_HOME=config)
    keys = os.path.join(config, "varmix", "hall-keys.json")
    for url in BEYOND:
        done = subprocess.run([HALL, "submit", url, game(1), "--name", "Ada"], env=player, capture_output=True,
                              text=True, timeout=30)
        check(done.returncode == 1 and "will not send a player's key over plain http://" in done.stderr,
              "%s: status %d, %r" % (url, done.returncode, done.stderr))
    check(not os.path.exists(keys), "no key file for a hall it would not send to")
    hall = subprocess.Popen([HALL, "serve", "--listen", "127.0.0.1:0", "--db", os.path.join(work, "keys.sqlite")],
                            env=env, stderr=subprocess.PIPE, text=True)
    url = "http://" + re.search(r"serving http://(\S+)/", hall.stderr.readline()).group(1)
    try:
        first = subprocess.run([HALL, "submit", url, game(1), "--name", "Ada"], env=player, capture_output=True,
                               text=True, timeout=60)
        check(first.returncode == 0 and "the name Ada is yours" in first.stdout, "first: %r" % first.stdout)
        mode = os.stat(keys).st_mode & 0o777
        check(mode == 0o600, "the key file is its owner's alone: %o" % mode)
        check(os.stat(os.path.dirname(keys)).st_mode & 0o777 == 0o700, "and so is its folder")
        check(os.listdir(os.path.dirname(keys)) == ["hall-keys.json"], "written whole, nothing left beside it")
        key = json.load(open(keys))[url]["ada"]["key"]
        check(len(key) == 43 and key not in first.stdout + first.stderr, "the key is kept, not shown")
        again = subprocess.run([HALL, "submit", url, game(2), "--name", "ADA"], env=player, capture_output=True,
                               text=True, timeout=60)
        check(again.returncode == 0 and "accepted" in again.stdout, "its key sent: %r" % (again.stdout + again.stderr))
        check(json.load(open(keys))[url]["ada"]["key"] == key, "the key stays the one the hall gave")
        # Another player, whose own file (under ~/.config) holds no key for Ada.
        other = dict(env, HOME=os.path.join(work, "other"))
        thief = subprocess.run([HALL, "submit", url, game(3), "--name", "Ada"], env=other, capture_output=True,
                               text=True, timeout=60)
        check(thief.returncode == 1 and "refused (403)" in thief.stdout and "belongs to another player" in thief.stdout,
              "without the key: %r" % thief.stdout)
        theirs = subprocess.run([HALL, "submit", url, game(3), "--name", "Bea"], env=other, capture_output=True,
                                text=True, timeout=60)
        check(theirs.returncode == 0 and os.path.exists(os.path.join(work, "other", ".config", "varmix",
                                                                     "hall-keys.json")),
              "a name of their own, its key under ~/.config/varmix: %r" % theirs.stdout)
    finally:
        hall.send_signal(signal.SIGTERM)
        hall.wait(timeout=30)
        hall.stderr.close()

if failures:
    raise SystemExit("hall_cli: %d failures" % len(failures))
print("hall_cli: ok")
