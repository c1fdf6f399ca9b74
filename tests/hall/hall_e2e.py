#!/usr/bin/env python3
"""The hall of fame end to end: the real varmix-hall on 127.0.0.1 with a
temporary database, driven over HTTP with recordings that hall_recordings
makes on the headless front-end.

    hall_e2e.py BUILD_DIR CASE [--postgresql]

CASE is one of: names, verdicts, forgeries, concurrent, kill, outside, waits, limits, memory, front, proxy, board. With --postgresql the
hall keeps its entries in a throwaway PostgreSQL cluster (pg_cluster.py);
on either, it verifies through its queue, with workers of its own."""
import ctypes
import hashlib
import http.client
import json
import os
import re
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HALL = VARSCRIPT = MAKER = None
# The PostgreSQL cluster the databases are made in, or None for SQLite.
CLUSTER = None
# The folder a test works in: the halls' temporary folder.
WORK = None
# The players' keys by (database, name), as each player's client keeps the
# key the hall gave for a name and sends it with each later upload.
KEYS = {}


def use_build(build):
    """The programs of the build folder `build` (make bench uses this too)."""
    global HALL, VARSCRIPT, MAKER
    HALL = os.path.join(build, "hall", "varmix-hall")
    VARSCRIPT = os.path.join(build, "varscript")
    MAKER = os.path.join(build, "tests", "hall", "hall_recordings")


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


def database(work, name):
    """A new database: an SQLite file in `work`, or one of the cluster's."""
    if CLUSTER is None:
        return os.path.join(work, name + ".sqlite")
    return CLUSTER.create(name)


def query(db, sql):
    """The rows of one query, each a tuple of texts; bytes (a digest) in hex."""
    if CLUSTER is None:
        with sqlite3.connect(db) as connection:
            return [tuple(v.hex() if isinstance(v, bytes) else str(v) for v in row)
                    for row in connection.execute(sql).fetchall()]
    return [tuple(v[2:] if v.startswith("\\x") else v for v in row)
            for row in CLUSTER.sql(db.rsplit("/", 1)[1], sql)]


def stored_entries(db):
    """Every entry's id, SHA-256 and length with its recording, or None."""
    rows = query(db, "SELECT e.id, e.sha256, e.length, " +
                 ("hex(r.bytes)" if CLUSTER is None else "encode(r.bytes, 'hex')") +
                 " FROM entries e LEFT JOIN recordings r ON r.entry_id = e.id")
    return [(int(i), sha, int(length), None if data in ("None", "") else bytes.fromhex(data))
            for i, sha, length, data in rows]


class Hall:
    """A varmix-hall serve on a free port of 127.0.0.1 (or `host`), its log
    kept, and its operator's listener on another port of 127.0.0.1
    (admin_port), unless told otherwise."""

    def __init__(self, db, *extra, temp=None, host="127.0.0.1"):
        self.db = db
        self.log = []
        self.host = host
        admin = [] if "--admin-listen" in extra else ["--admin-listen", "127.0.0.1:0"]
        self.process = subprocess.Popen(
            [HALL, "serve", "--listen", (f"[{host}]" if ":" in host else host) + ":0", "--db", db, *admin, *extra],
            stderr=subprocess.PIPE, text=True,
            env={"PATH": "/usr/bin:/bin", "TMPDIR": temp or WORK or os.path.dirname(db)})
        line = self.process.stderr.readline()
        self.log.append(line)
        shown = f"[{host}]" if ":" in host else host
        found = re.search(r"serving http://" + re.escape(shown) + r":(\d+)/", line)
        if not found:
            self.process.kill()
            raise SystemExit("varmix-hall did not start: " + line + self.process.stderr.read())
        self.port = int(found.group(1))
        admin_at = re.search(r"metrics at http://127\.0\.0\.1:(\d+)/metrics", line)
        self.admin_port = int(admin_at.group(1)) if admin_at else None
        self.reader = threading.Thread(target=self._keep_log, daemon=True)
        self.reader.start()

    def _keep_log(self):
        for line in self.process.stderr:
            self.log.append(line)

    def request(self, method, path, body=None, headers=None, timeout=30, source=None, port=None):
        """One request on a connection of its own; `source` is the address
        it comes from (127.0.0.2 is another client than 127.0.0.1); `port`
        another than the public one (the operator's, on 127.0.0.1)."""
        connection = http.client.HTTPConnection("127.0.0.1" if port else self.host, port or self.port,
                                                timeout=timeout,
                                                source_address=(source, 0) if source else None)
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        data = response.read()
        connection.close()
        return response.status, dict(response.getheaders()), data

    def submit(self, recording, name="Player", follow=True, key=None, source=None):
        """The answer to an upload; one still pending (202) is asked again
        until its verdict comes, answered as the upload would have been.
        The name's key goes with it: `key`, or the one its player keeps,
        who keeps the key an answer brings. `source` is the address it
        comes from."""
        key = key or KEYS.get((self.db, name))
        headers = {"Content-Type": "application/octet-stream"}
        if key:
            headers["Authorization"] = "Bearer " + key
        status, _, data = self.request("POST", "/api/games?name=" + urllib.parse.quote(name), recording, headers,
                                       source=source)
        answer = json.loads(data)
        if "key" in answer:
            KEYS[(self.db, name)] = answer["key"]
        deadline = time.time() + 60
        while follow and status == 202 and time.time() < deadline:
            time.sleep(0.1)
            polled, now = self.get_json(answer["poll"])
            if polled == 200 and now["state"] == "accepted":
                return 201, dict(now, id=now["entry"], submission=now["id"])
            if polled == 200 and now["state"] == "refused":
                if "duplicate" in now:
                    return 409, dict(now, id=now["duplicate"])
                return (500 if now.get("hall_fault") else 400), now
        return status, answer

    def get_json(self, path):
        status, _, data = self.request("GET", path)
        return status, json.loads(data)

    def stop(self, sig=signal.SIGTERM):
        self.process.send_signal(sig)
        status = self.process.wait(timeout=30)
        self.reader.join(timeout=5)
        return status


def children(pid):
    """The processes `pid` started that are running now."""
    found = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return found


def has_children(pid):
    """True while the process `pid` has a child (a replay) running."""
    return bool(children(pid))


def make_recordings(folder, count):
    out = subprocess.run([MAKER, folder, str(count)], check=True, capture_output=True, text=True).stdout
    scores = dict(line.split() for line in out.splitlines())
    files = {name: open(os.path.join(folder, name), "rb").read() for name in os.listdir(folder)
             if name.endswith(".varrec")}
    return files, {name: int(score) for name, score in scores.items()}


def replayed_score(path):
    out = subprocess.run([VARSCRIPT, "--replay", path], capture_output=True, text=True).stdout
    return int(re.search(r"^score: (-?\d+)$", out, re.M).group(1))


def case_verdicts(work):
    rec, scores = make_recordings(os.path.join(work, "rec"), 2)
    game1, game2 = rec["game-1.varrec"], rec["game-2.varrec"]
    db = database(work, "hall")
    hall = Hall(db)
    try:
        # Accepted, with the score the replay gives.
        status, answer = hall.submit(game1, "Ada")
        check(status == 201, f"game-1 accepted: {status} {answer}")
        expected = replayed_score(os.path.join(work, "rec", "game-1.varrec"))
        check(expected == scores["game-1.varrec"], "varscript --replay gives the recorded score")
        check(answer.get("score") == expected, f"the score is the replay's: {answer} vs {expected}")
        check(answer.get("rank") == 1 and answer.get("minutes") == 1 and answer.get("speed") == 15, str(answer))
        check(re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", answer.get("played", "")) is not None, str(answer))
        first = answer.get("id")
        status, entry = hall.get_json(f"/api/games/{first}")
        check(status == 200 and entry["name"] == "Ada" and entry["score"] == expected, str(entry))
        # Sent again by its player (an answer lost on the way): the entry's answer, not a conflict.
        out = subprocess.run([HALL, "submit", f"http://127.0.0.1:{hall.port}",
                              os.path.join(work, "rec", "game-1.varrec"), "--name", "Ada"], capture_output=True,
                             text=True)
        check(out.returncode == 0 and f"id: {first}\n" in out.stdout and "rank: 1\n" in out.stdout,
              "submit of the same game again: " + out.stdout + out.stderr)
        check(entry["sha256"] == hashlib.sha256(game1).hexdigest() and entry["length"] == len(game1), str(entry))
        status, headers, data = hall.request("GET", f"/api/games/{first}/recording")
        check(status == 200 and data == game1, "the recording comes back byte for byte")
        check(re.search(r'filename="varmix-\d{4}-\d\d-\d\d-\d{6}-score-%d\.varrec"' % expected,
                        headers.get("Content-Disposition", "")) is not None, str(headers))
        # One range of it at most: a thousand overlapping ones would have it
        # sent a thousand times.
        status, headers, data = hall.request("GET", f"/api/games/{first}/recording", headers={"Range": "bytes=0-9"})
        check(status == 206 and data == game1[:10] and headers.get("Content-Range") == f"bytes 0-9/{len(game1)}",
              f"one range: {status} {headers}")
        status, headers, data = hall.request("GET", f"/api/games/{first}/recording",
                                             headers={"Range": "bytes=" + ",".join(["0-"] * 1000)})
        check(status == 416 and len(data) < 1000 and headers.get("Content-Range") == f"bytes */{len(game1)}",
              f"a thousand ranges refused: {status} {len(data)} bytes")

        # Each refusal, in the replay's own words; nothing stored for any.
        half = game2[:len(game2) // 2]
        damaged = bytearray(game2)
        damaged[len(game2) // 2] ^= 0x55
        newer = bytearray(game2)
        newer[17] = 200
        refusals = [
            ("tampered input", rec["tampered.varrec"], "Eve", 400, "the replay differs from the recording at"),
            ("the guide", rec["guide.varrec"], "Eve", 400, "a recording of varguide, not of varmix"),
            ("ended by Escape", rec["escape.varrec"], "Eve", 400, "no game in it ran out its time"),
            ("a speed no menu sets", rec["odd-speed.varrec"], "Eve", 400, "at one of the fifteen speeds"),
            ("cut short", half, "Eve", 400, "the recording is cut short at"),
            ("damaged", bytes(damaged), "Eve", 400, "the recording is damaged at"),
            ("not a recording", b"hello, hall", "Eve", 400, "not a VARMIX recording"),
            ("newer format", bytes(newer), "Eve", 400, "a recording of a newer format"),
            ("empty name", game2, "   ", 400, "a name is 1 to 20 printable characters"),
            ("long name", game2, "x" * 21, 400, "a name is 1 to 20 printable characters"),
            ("control in name", game2, "a\x07b", 400, "a name is 1 to 20 printable characters"),
            ("turned text", game2, "a\u202eb", 400, "a name is 1 to 20 printable characters"),
            ("Cyrillic A in a Latin name", game2, "\u0410da", 400, "may not mix scripts"),
            ("a zero width joiner", game2, "A\u200dda", 400, "characters that show nothing"),
            ("same bytes", game1, "Mallory", 409, f"already in the hall as entry {first}"),
            ("same run, other bytes", rec["same-run.varrec"], "Mallory", 409, f"already in the hall as entry {first}"),
        ]
        for what, body, name, want_status, want_error in refusals:
            status, answer = hall.submit(body, name)
            check(status == want_status and want_error in answer.get("error", ""),
                  f"{what}: {status} {answer}, wanted {want_status} {want_error}")
            if want_status == 409:
                check(answer.get("id") == first, f"{what} names the entry: {answer}")
        status, listing = hall.get_json("/api/games")
        check(listing["total"] == 1, f"refusals stored nothing: {listing}")

        # A name with markup: kept as given, shown escaped.
        markup = "<b>&\"x'</b>"
        status, answer = hall.submit(game2, markup)
        check(status == 201 and answer["rank"] == 2, f"game-2 accepted below game-1: {answer}")
        status, entry = hall.get_json(f"/api/games/{answer['id']}")
        check(entry["name"] == markup, f"the name is kept as given: {entry['name']!r}")
        status, headers, page = hall.request("GET", "/")
        page = page.decode()
        check("&lt;b&gt;&amp;&quot;x&#39;&lt;/b&gt;" in page and "<b>&" not in page, "the name is escaped")
        policy = headers.get("Content-Security-Policy", "")
        check("default-src 'none'" in policy and "unsafe-inline" not in policy, f"the board's policy: {policy}")
        check("<script" not in page, "the board runs no script")
        check(f'href="/play/index.html?replay=/api/games/{first}/recording"' in page, "Watch opens the page")
        check(page.index(">Ada<") < page.index("&lt;b&gt;"), "the board is ranked best first")
        status, _, page = hall.request("GET", "/?minutes=2")
        check("No games here yet" in page.decode(), "the minutes filter")
        status, listing = hall.get_json("/api/games?minutes=1&speed=15&limit=1&offset=1")
        check(listing["total"] == 2 and [g["name"] for g in listing["games"]] == [markup], str(listing))
        status, _ = hall.get_json("/api/games?minutes=16")
        check(status == 400, "minutes out of range")

        # The command line says the same as the server.
        path = os.path.join(work, "rec", "game-2.varrec")
        out = subprocess.run([HALL, "verify", path], capture_output=True, text=True)
        check(out.returncode == 0 and f"score: {scores['game-2.varrec']}" in out.stdout, out.stdout + out.stderr)
        out = subprocess.run([HALL, "verify", os.path.join(work, "rec", "escape.varrec")], capture_output=True,
                             text=True)
        check(out.returncode == 1 and "no game in it ran out its time" in out.stdout, out.stdout)
        big = os.path.join(work, "big.varrec")
        with open(big, "wb") as f:
            f.write(game2 + bytes((1 << 20) + 1 - len(game2)))
        out = subprocess.run([HALL, "verify", big], capture_output=True, text=True)
        check(out.returncode == 1 and out.stdout.startswith("refused: a recording is at most 1 MiB (1,048,576 bytes)"),
              "verify of 1,048,577 bytes: " + out.stdout)
        url = f"http://127.0.0.1:{hall.port}"
        out = subprocess.run([HALL, "submit", url, path, "--name", "Cli"], capture_output=True, text=True)
        check(out.returncode == 1 and "(409)" in out.stdout, "submit of a duplicate: " + out.stdout + out.stderr)
    finally:
        check(hall.stop() == 0, "SIGTERM stops the hall with status 0")

    # An operator takes the best entry off the board; the reason is kept,
    # and the same game cannot come back.
    hall = Hall(db)
    try:
        check(hall.get_json("/api/games")[1]["total"] == 2, "two entries before the removal")
        out = subprocess.run([HALL, "remove", str(first), "--reason", "played by a bot", "--db", db],
                             capture_output=True, text=True)
        check(out.returncode == 0, "remove: " + out.stdout + out.stderr)
        out = subprocess.run([HALL, "remove", str(first), "--reason", "again", "--db", db], capture_output=True,
                             text=True)
        check(out.returncode == 1, "an entry is removed once")
        kept = query(db, f"SELECT reason FROM removals WHERE entry_id = {int(first)}")
        check(kept == [("played by a bot",)], f"the reason is kept: {kept}")
        status, _ = hall.get_json(f"/api/games/{first}")
        check(status == 404, "the removed entry is gone from the API")
        status, _, _ = hall.request("GET", f"/api/games/{first}/recording")
        check(status == 404, "and its recording")
        status, listing = hall.get_json("/api/games")
        check(listing["total"] == 1, "the running hall counts the removal")
        check([g["rank"] for g in listing["games"]] == [1] and listing["games"][0]["name"] == markup, str(listing))
        check(">Ada<" not in hall.request("GET", "/")[2].decode(), "the board no longer shows it")
        status, answer = hall.submit(game1, "Ada")
        check(status == 409 and answer.get("id") == first and "played by a bot" in answer.get("error", ""),
              f"the removed game cannot come back, and says why: {answer}")
    finally:
        hall.stop()


def case_forgeries(work):
    """Copies of one game made to look like others, each refused as that
    game; different games of the same options each taken; the dates shown
    are the hall's own, and the recording's only where they could be true."""
    rec, scores = make_recordings(os.path.join(work, "rec"), 4)
    db = database(work, "hall")
    hall = Hall(db)
    try:
        status, answer = hall.submit(rec["game-1.varrec"], "Ada")
        check(status == 201, f"game-1 accepted: {status} {answer}")
        first = answer.get("id")
        forged = sorted(name for name in rec if name.startswith("forged-"))
        check(len(forged) == 12, f"the forgeries were made: {forged}")
        for name in forged:
            status, answer = hall.submit(rec[name], "Mallory")
            check(status == 409 and answer.get("id") == first and
                  f"already in the hall as entry {first}" in answer.get("error", ""),
                  f"{name} is game-1 again: {status} {answer}")
        # The same game's bytes with more glued on after its stream, or
        # compressed again: damage, or the same run.
        for name, copy, want in [("appended", rec["game-1.varrec"] + b"\0" * 100, 400),
                                 ("appended twice", rec["game-1.varrec"] * 2, 400),
                                 ("compressed again", rec["same-run.varrec"], 409)]:
            status, answer = hall.submit(copy, "Mallory")
            check(status == want and (want == 409 and answer.get("id") == first or
                                      want == 400 and "damaged" in answer.get("error", "")),
                  f"game-1 {name}: {status} {answer}")
        # Different games at the same options, two of them claiming dates no
        # recording can have; the honest one's start (the recorder's clock)
        # is shown.
        today = time.strftime("%Y-%m-%d", time.gmtime())
        for name, claimed in [("dated-1999.varrec", False), ("dated-2031.varrec", False), ("game-4.varrec", True)]:
            status, answer = hall.submit(rec[name], "Bob")
            check(status == 201 and ("played" in answer) == claimed, f"{name} accepted, its start shown {claimed}: "
                  f"{status} {answer}")
            status, entry = hall.get_json(f"/api/games/{answer.get('id')}")
            check(("played" in entry) == claimed and entry.get("submitted", "").startswith(today),
                  f"{name}'s entry, received today: {entry}")
            if claimed:
                check(entry["played"] <= entry["submitted"], f"played before it was received: {entry}")
        status, _, page = hall.request("GET", "/")
        page = page.decode()
        check("1999-12-18" not in page and "2031-01-01" not in page, "the board shows no claimed date")
        check(time.strftime("%Y-%m-%d", time.gmtime()) in page, "the board shows the day the hall received them")
        status, listing = hall.get_json("/api/games")
        check(listing["total"] == 4, f"one entry for game-1 and one for each other game: {listing}")
    finally:
        hall.stop()
    # Taken off the board, game-1 stays taken: a copy is told so, and why.
    out = subprocess.run([HALL, "remove", str(first), "--reason", "a bot played it", "--db", db],
                         capture_output=True, text=True)
    check(out.returncode == 0, "remove: " + out.stdout + out.stderr)
    hall = Hall(db)
    try:
        status, answer = hall.submit(rec["forged-column.varrec"], "Mallory")
        check(status == 409 and answer.get("id") == first and "a bot played it" in answer.get("error", ""),
              f"a copy of a removed game says so: {status} {answer}")
    finally:
        hall.stop()

    # A hall from before plays were kept: its entries have none, and so
    # copies got in: one from before (no play either), one from after the
    # hall began to keep plays, which took game-1's. The operator's
    # fingerprint gives them theirs, the first of a game its play, names the
    # copies and leaves them on the board; run again, it has nothing left to
    # do.
    db = database(work, "older")
    hall = Hall(db)
    try:
        ids = [hall.submit(rec[name], who)[1].get("id") for name, who in
               [("game-1.varrec", "Ada"), ("game-2.varrec", "Bob")]]
        query(db, "UPDATE entries SET play = NULL, play_seen = NULL RETURNING id")
        copies = []
        for name in ("forged-column.varrec", "forged-later.varrec"):
            status, answer = hall.submit(rec[name], "Mallory")
            check(status == 201, f"without plays, {name} gets in: {status} {answer}")
            copies.append(answer.get("id"))
            if len(copies) == 1:
                query(db, f"UPDATE entries SET play = NULL, play_seen = NULL WHERE id = {int(copies[0])} "
                          "RETURNING id")
    finally:
        hall.stop()
    out = subprocess.run([HALL, "fingerprint", "--db", db], capture_output=True, text=True)
    check(out.returncode == 0 and "3 entries to fingerprint" in out.stdout and
          all(f"entry {copy} is the game of entry {ids[0]}" in out.stdout for copy in copies) and
          "fingerprinted 2, 2 repeating" in out.stdout, "fingerprint: " + out.stdout + out.stderr)
    plays = query(db, "SELECT id, CASE WHEN play IS NULL THEN 'none' ELSE 'held' END FROM entries ORDER BY id")
    check(plays == [(str(ids[0]), "held"), (str(ids[1]), "held")] + [(str(copy), "none") for copy in copies],
          f"the first of a game holds its play: {plays}")
    check(query(db, "SELECT COUNT(*) FROM entries WHERE play IS NULL AND play_seen IS NULL") == [("0",)],
          "every play seen")
    check(len({row[0] for row in query(db, "SELECT COALESCE(play, play_seen) FROM entries")}) == 2,
          "two games among four entries")
    out = subprocess.run([HALL, "fingerprint", "--db", db], capture_output=True, text=True)
    check(out.returncode == 0 and "0 entries to fingerprint" in out.stdout, "run again: " + out.stdout + out.stderr)
    hall = Hall(db)
    try:
        check(hall.get_json("/api/games")[1]["total"] == 4, "the copies stay for the operator to judge")
        status, answer = hall.submit(rec["forged-clock.varrec"], "Mallory")
        check(status == 409 and answer.get("id") == ids[0], f"after it, copies are refused again: {answer}")
    finally:
        hall.stop()


def case_concurrent(work):
    rec, scores = make_recordings(os.path.join(work, "rec"), 33)
    db = database(work, "hall")
    hall = Hall(db, "--rate", "1000")
    try:
        # A sender that leaves as soon as its upload is sent: its verdict is
        # stored all the same.
        gone = rec["game-33.varrec"]
        with socket.create_connection(("127.0.0.1", hall.port)) as s:
            s.sendall(b"POST /api/games?name=Gone HTTP/1.1\r\nHost: hall\r\nContent-Type: "
                      b"application/octet-stream\r\nContent-Length: %d\r\n\r\n" % len(gone) + gone)
        deadline = time.time() + 30
        while query(db, "SELECT COUNT(*) FROM entries WHERE name = 'Gone'") != [("1",)] and time.time() < deadline:
            time.sleep(0.05)
        check(query(db, "SELECT score FROM entries WHERE name = 'Gone'") == [(str(scores["game-33.varrec"]),)],
              "the upload of a sender that left is verified and stored")
        names = [f"game-{n}.varrec" for n in range(1, 33)]
        answers = {}
        barrier = threading.Barrier(len(names))

        def send(name):
            barrier.wait()
            answers[name] = hall.submit(rec[name], name[:-7])

        threads = [threading.Thread(target=send, args=(name,)) for name in names]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for name in names:
            status, answer = answers[name]
            check(status == 201 and answer.get("score") == scores[name], f"{name}: {status} {answer}")
        status, listing = hall.get_json("/api/games?limit=100")
        games = listing["games"]
        check([g["rank"] for g in games] == list(range(1, 34)), "ranks 1 to 33")
        check([g["score"] for g in games] == sorted(scores[n] for n in names + ["game-33.varrec"])[::-1],
              "ranked by score")
        for g in games:
            status, entry = hall.get_json(f"/api/games/{g['id']}")
            check(entry["rank"] == g["rank"], f"entry {g['id']} has the rank of its place")
    finally:
        hall.stop()
    for name in names:
        sha = hashlib.sha256(rec[name]).hexdigest()
        verified = sum(1 for line in hall.log if f"verified {sha} " in line)
        check(verified == 1, f"{name} verified {verified} times")


def running_replays():
    """The replays this test has inherited from a killed hall (it reaps
    orphans: see case_kill), each a process id."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
            with open(f"/proc/{name}/cmdline", "rb") as f:
                command = f.read().split(b"\0")
        except OSError:
            continue
        state, parent = stat[stat.rindex(")") + 2:].split()[:2]
        if int(parent) == os.getpid() and state != "Z" and command[0:1] == [b"varmix-replay"]:
            found.append(int(name))
    return found


def case_kill(work):
    # Replays the killed hall leaves behind come to this process, so the test
    # can see how they end.
    PR_SET_CHILD_SUBREAPER = 36
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    rec, _ = make_recordings(os.path.join(work, "rec"), 24)
    db = database(work, "hall")
    hall = Hall(db, "--rate", "1000", "--lease", "2")
    accepted = []

    def send(name):
        try:
            status, answer = hall.submit(rec[name], "K")
            if status == 201:
                accepted.append(answer["id"])
        except (OSError, http.client.HTTPException, ValueError):
            pass

    threads = [threading.Thread(target=send, args=(f"game-{n}.varrec",)) for n in range(1, 25)]
    for t in threads:
        t.start()
    # Killed while some are stored and others are being read or verified.
    deadline = time.time() + 20
    while not accepted and time.time() < deadline:
        time.sleep(0.005)
    hall.process.kill()
    hall.process.wait()
    # A replay under way dies with the hall: left running it would write in
    # the replay folder while the next hall clears it.
    for pid in running_replays():
        _, status = os.waitpid(pid, 0)
        check(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGKILL,
              f"a replay under way at the kill ended with it: {status}")
    for t in threads:
        t.join()
    check(len(accepted) >= 1, "some entries were stored before the kill")
    rows = stored_entries(db)
    check(len(rows) >= len(accepted), f"every answered entry is stored: {len(rows)} < {len(accepted)}")
    for entry_id, sha, length, data in rows:
        check(data is not None and len(data) == length and hashlib.sha256(data).hexdigest() == sha,
              f"entry {entry_id} is whole")
    # The hall starts again on the same database and serves it; the folder
    # the killed one replayed in is gone. Uploads it had queued and not
    # verified are verified now, each once, those it was verifying when
    # their lease runs out.
    again = Hall(db, "--lease", "2")
    try:
        deadline = time.time() + 60
        while query(db, "SELECT COUNT(*) FROM submissions WHERE state = 'pending'") != [("0",)]:
            check(time.time() < deadline, "the queued uploads are verified after the kill")
            if time.time() >= deadline:
                break
            time.sleep(0.2)
        rows = stored_entries(db)
        check(query(db, "SELECT COUNT(*) FROM submissions WHERE state = 'accepted'") == [(str(len(rows)),)],
              "one entry for each accepted submission")
        status, listing = again.get_json("/api/games?limit=100")
        check(status == 200 and listing["total"] == len(rows), f"served after the kill: {listing.get('total')}")
        folders = [f for f in os.listdir(work) if f.startswith("varmix-hall-server-")]
        check(len(folders) == 1, f"only the live hall's replay folder: {folders}")
    finally:
        again.stop()
    check(not any(f.startswith("varmix-hall-server-") for f in os.listdir(work)), "no replay folder after a stop")


def replay_of(pid):
    """The replay process the hall `pid` runs now, or None."""
    running = children(pid)
    return running[0] if running else None


def case_outside(work):
    """A replay killed, or stopped, from outside while it replays is no
    verdict on its recording: it is replayed again and the upload accepted,
    never refused as its player's fault."""
    rec, scores = make_recordings(os.path.join(work, "rec"), 2)
    db = database(work, "hall")
    hall = Hall(db, "--workers", "1")
    try:
        for name, sig in [("long.varrec", signal.SIGKILL), ("game-1.varrec", signal.SIGSTOP)]:
            answers = []
            sender = threading.Thread(target=lambda: answers.append(hall.submit(rec[name], "Outside")))
            sender.start()
            hit = None
            while hit is None and sender.is_alive():
                child = replay_of(hall.process.pid)
                if child is not None:
                    try:
                        os.kill(child, sig)
                        hit = child
                    except ProcessLookupError:
                        pass
                time.sleep(0.001)
            sender.join()
            check(hit is not None, f"{name}: its replay was caught running")
            status, answer = answers[0]
            check(status == 201 and answer.get("score") == scores[name],
                  f"{name}, its replay sent {sig.name}: accepted in the end: {status} {answer}")
            tried = [line for line in hall.log if "was stopped from outside" in line and "trying again" in line]
            check(len(tried) == (1 if sig == signal.SIGKILL else 2), f"{name}: the hall tried again: {tried}")
        states = query(db, "SELECT state, attempts FROM submissions ORDER BY id")
        check([state for state, _ in states] == ["accepted", "accepted"], f"both accepted: {states}")
    finally:
        hall.stop()


def case_waits(work):
    """Each upload that waits for its verdict holds a thread of the front's:
    one address has two such waits at a time, and its third upload is told
    where to ask for its verdict at once, while the two still wait. The only
    worker is held meanwhile by a replay stopped from outside, which it ends
    after its 10 s."""
    rec, scores = make_recordings(os.path.join(work, "rec"), 4)
    hall = Hall(database(work, "hall"), "--workers", "1", "--wait", "60")
    try:
        answers = {}

        def send(name, source):
            answers[name] = hall.submit(rec[name], "Wait " + name[5], follow=False, source=source)
            answers[name] += (time.time(),)

        held = threading.Thread(target=send, args=("game-4.varrec", "127.0.0.1"))
        held.start()
        stopped = None
        while stopped is None and held.is_alive():
            child = replay_of(hall.process.pid)
            if child is not None:
                os.kill(child, signal.SIGSTOP)
                stopped = time.time()
            time.sleep(0.001)
        check(stopped is not None, "the first replay was caught running")
        names = ["game-1.varrec", "game-2.varrec", "game-3.varrec"]
        senders = [threading.Thread(target=send, args=(name, "127.0.0.10")) for name in names]
        for t in senders:
            t.start()
        for t in senders:
            t.join()
        held.join()
        order = sorted(names, key=lambda name: answers[name][2])
        first = answers[order[0]]
        check(first[0] == 202 and "poll" in first[1], f"the third upload is answered with its poll: {first[:2]}")
        for name in order[1:] + ["game-4.varrec"]:
            status, answer, _ = answers[name]
            check(status == 201 and answer.get("score") == scores[name], f"{name} waited for its verdict: {status}")
    finally:
        hall.stop()


def case_names(work):
    """A name is its player's: what a name thief tries, what the owner and
    the operator do, on the API and the operator's commands."""
    rec, _ = make_recordings(os.path.join(work, "rec"), 15)
    db = database(work, "names")
    # One worker, so that an upload waits behind a replay held still.
    hall = Hall(db, "--workers", "1", "--wait", "2")
    keys = []

    def upload(name, body, key=None, source=None):
        headers = {"Authorization": "Bearer " + key} if key else {}
        status, _, data = hall.request("POST", "/api/games?name=" + urllib.parse.quote(name), body, headers,
                                       source=source)
        answer = json.loads(data)
        if "key" in answer:
            keys.append(answer["key"])
        return status, answer

    def new_key(name, key, source=None):
        headers = {"Authorization": "Bearer " + key} if key else {}
        status, _, data = hall.request("POST", "/api/names/" + urllib.parse.quote(name) + "/key", b"", headers,
                                       source=source)
        answer = json.loads(data)
        if "key" in answer:
            keys.append(answer["key"])
        return status, answer

    def operator(*args):
        return subprocess.run([HALL, *args, "--db", db], capture_output=True, text=True)

    try:
        # The first upload under a name takes it: its answer alone gives the key.
        status, first = upload("Ada", rec["game-1.varrec"])
        key = first.get("key", "")
        check(status == 201 and re.fullmatch(r"[A-Za-z0-9_-]{43}", key), f"Ada's first upload: {status} {first}")
        fullwidth = "\uff21\uff44\uff41"
        pile = "A" + "".join(chr(c) for c in range(0x300, 0x313))
        # What a name thief tries: no key, a look-alike, a wrong key.
        for name, sent, wanted, words in [
                ("Ada", None, 403, "belongs to another player"),
                (fullwidth, None, 403, "the name Ada belongs to another player"),
                ("ADA", "A" * 43, 403, "the key sent is not its key"),
                ("\u0410da", None, 400, "mix scripts"),
                (pile, None, 400, "at most 4 accents or marks on one letter")]:
            status, answer = upload(name, rec["game-2.varrec"], sent)
            check(status == wanted and words in answer.get("error", "") and "key" not in answer,
                  f"{name!r} with key {sent!r}: {status} {answer}")
        check(query(db, "SELECT COUNT(*) FROM entries") == [("1",)], "nothing the thief sent is on the board")
        # The owner, however the name is written; the same bytes again without
        # the key (an answer lost) get their answer back, but not the key.
        status, answer = upload(fullwidth, rec["game-2.varrec"], key)
        check(status == 201 and "key" not in answer, f"Ada's own upload as {fullwidth}: {status} {answer}")
        status, answer = upload("Ada", rec["game-1.varrec"])
        check(status == 201 and answer.get("id") == first["id"] and "key" not in answer,
              f"Ada's first game again without the key: {status} {answer}")
        status, _, polled = hall.request("GET", f"/api/submissions/{first['submission']}")
        check(status == 200 and key.encode() not in polled, f"the submission's state shows no key: {polled}")

        # A new key for the old: the old one stops working.
        status, answer = new_key("Ada", key)
        check(status == 200 and answer.get("name") == "Ada" and re.fullmatch(r"[A-Za-z0-9_-]{43}",
                                                                              answer.get("key", "")),
              f"a new key: {status} {answer}")
        old, key = key, answer.get("key", "")
        check(old != key, "the new key is another")
        for sent, wanted in [(old, 403), (None, 403), (key, 201)]:
            status, answer = upload("Ada", rec["game-3.varrec"], sent)
            check(status == wanted, f"game-3 with the {'old' if sent == old else 'new' if sent else 'no'} key: "
                                    f"{status} {answer}")
        check(new_key("Ada", old)[0] == 403 and new_key("Nobody", key)[0] == 404, "a key changes by its own key")

        # Wrong keys from one address: a handful, then 429 for any key it
        # sends, its right one too; another address is not held up.
        statuses = [upload("Ada", rec["game-4.varrec"], "B%042d" % n, source="127.0.0.3")[0] for n in range(7)]
        check(statuses == [403] * 5 + [429] * 2, f"wrong keys from one address: {statuses}")
        status, answer = upload("Ada", rec["game-4.varrec"], key, source="127.0.0.3")
        check(status == 429 and "wrong keys" in answer.get("error", ""), f"then its right key: {status} {answer}")
        check(new_key("Ada", key, source="127.0.0.3")[0] == 429, "and a key's change from there")

        # A name is reserved while its upload waits, and free again once
        # that upload is refused.
        long_answer = {}
        sender = threading.Thread(target=lambda: long_answer.update(
            answer=upload("Long", rec["long.varrec"])))
        sender.start()
        deadline = time.time() + 30
        while not children(hall.process.pid) and time.time() < deadline:
            time.sleep(0.001)
        replays = children(hall.process.pid)
        for pid in replays:
            os.kill(pid, signal.SIGSTOP)
        try:
            check(replays, "the long game's replay is held still")
            status, zed = upload("Zed", b"not a recording")
            check(status == 202 and "key" in zed, f"queued under a new name: {status} {zed}")
            check(query(db, "SELECT state FROM names WHERE shown = 'Zed'") == [("reserved",)],
                  "the name is reserved while its upload waits")
            status, answer = upload("zed", rec["game-5.varrec"])
            check(status == 403, f"a reserved name is its uploader's: {status} {answer}")
        finally:
            for pid in replays:
                os.kill(pid, signal.SIGCONT)
        sender.join()
        deadline = time.time() + 30
        while hall.get_json(f"/api/submissions/{zed.get('id')}")[1].get("state") == "pending" and \
                time.time() < deadline:
            time.sleep(0.05)
        check(hall.get_json(f"/api/submissions/{zed.get('id')}")[1].get("state") == "refused", "Zed's upload refused")
        status, answer = upload("zed", rec["game-5.varrec"])
        check(status == 201 and "key" in answer, f"then the name is free again: {status} {answer}")

        # Uploads of games new to the hall under one new name at once, each
        # without a key, from addresses of their own: one takes the name.
        racers = {}
        threads = [threading.Thread(target=lambda n=n: racers.update(
            {n: upload("Race", rec[f"game-{n}.varrec"], source=f"127.0.1.{n}")[0]})) for n in range(9, 16)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        taken = sorted(racers.values())
        check(taken[0] in (201, 202) and taken[1:] == [403] * 6, f"one of the racers takes the name: {taken}")

        # The operator: a player who lost the key gets the name back by a
        # release; a closed name is refused with the operator's reason.
        out = operator("name", "release", "ADA")
        check(out.returncode == 0 and "released ADA" in out.stdout, f"release: {out.stdout}{out.stderr}")
        status, answer = upload("Ada", rec["game-6.varrec"])
        check(status == 201 and "key" in answer, f"a released name is taken anew: {status} {answer}")
        key = answer.get("key", "")
        out = operator("name", "close", "Ada", "--reason", "impersonates a player")
        check(out.returncode == 0, f"close: {out.stdout}{out.stderr}")
        status, answer = upload("Ada", rec["game-7.varrec"], key)
        check(status == 403 and "impersonates a player" in answer.get("error", ""), f"closed: {status} {answer}")
        out = operator("names")
        check(re.search(r"^closed\t[0-9: -]+\tAda\timpersonates a player$", out.stdout, re.M) and
              re.search(r"^held\t[0-9: -]+\tzed$", out.stdout, re.M) and
              f"alike\tAda\t{fullwidth}\n" in out.stdout, f"names: {out.stdout}{out.stderr}")
        out = operator("name", "open", "Ada")
        check(out.returncode == 0, f"open: {out.stdout}{out.stderr}")
        status, answer = upload("Ada", rec["game-7.varrec"], key)
        check(status == 201, f"opened, the name is its player's again: {status} {answer}")
        check(operator("name", "open", "Ada").returncode == 1, "a name that is not closed is not opened")
        check(operator("name", "close", "Ada").returncode == 2, "a close without a reason")
    finally:
        hall.stop()
    # No key anywhere but in the answers that gave them: not in the log, not
    # in the database (only each key's SHA-256).
    log = "".join(hall.log)
    check(len(keys) >= 5 and not any(k in log for k in keys), "no key in the hall's log")
    hashes = {h for (h,) in query(db, "SELECT key_hash FROM names")}
    check(hashlib.sha256(key.encode()).hexdigest() in hashes, "the database keeps the key's SHA-256")
    check(not any(k in hashes or hashlib.sha256(k.encode()).hexdigest() == k for k in keys), "and not the key")
    if CLUSTER is None:
        stored = b"".join(open(db + suffix, "rb").read() for suffix in ("", "-wal") if os.path.exists(db + suffix))
        check(not any(k.encode() in stored for k in keys), "no key in the database's files")


def case_limits(work):
    rec, _ = make_recordings(os.path.join(work, "rec"), 3)
    hall = Hall(database(work, "hall"), "--rate", "2", "--timeout", "1")
    try:
        # Over 1 MB: refused on its length, before the body is sent.
        connection = http.client.HTTPConnection("127.0.0.1", hall.port, timeout=10)
        connection.putrequest("POST", "/api/games?name=Big")
        connection.putheader("Content-Length", str(2 << 20))
        connection.endheaders()
        response = connection.getresponse()
        check(response.status == 413 and "at most 1 MiB (1,048,576 bytes)" in json.loads(response.read())["error"],
              f"413 for 2 MB: {response.status}")
        connection.close()

        # Clients that trickle their requests a byte a second: 400 of them
        # from one address hold its few connections, and another address is
        # served at once.
        slow = []
        for _ in range(400):
            s = socket.create_connection(("127.0.0.1", hall.port))
            s.sendall(b"GET / HTTP/1.1\r\nX-Slow: ")
            slow.append(s)
        trickling = threading.Event()

        def trickle():
            while not trickling.wait(1):
                for s in slow:
                    try:
                        s.sendall(b"a")
                    except OSError:
                        pass

        trickler = threading.Thread(target=trickle)
        trickler.start()
        start = time.time()
        try:
            status, _, _ = hall.request("GET", "/", timeout=30, source="127.0.0.2")
        except OSError as error:
            status = repr(error)
        trickling.set()
        trickler.join()
        check(status == 200, f"the board answers while 400 clients trickle: {status}")
        print(f"the board answered after {time.time() - start:.2f} s with 400 clients trickling")
        for s in slow:
            s.close()

        # Too often from one address: told to wait.
        statuses = [hall.submit(rec[f"game-{n}.varrec"], "R")[0] for n in (1, 2, 3)]
        check(statuses[:2] == [201, 201] and statuses[2] == 429, f"the third in a minute waits: {statuses}")
        status, headers, _ = hall.request("POST", "/api/games?name=R", rec["game-3.varrec"])
        check(status == 429 and int(headers.get("Retry-After", "0")) > 0, "429 says how long to wait")
    finally:
        hall.stop()

    # The database cannot be written (another process holds it) or reached
    # (its server is down): 503, and nothing is half stored.
    db = database(work, "locked")
    hall = Hall(db)
    try:
        if CLUSTER is None:
            # The hall's workers write the file for a moment when they take work.
            holder = sqlite3.connect(db, isolation_level=None, timeout=5)
            holder.execute("BEGIN EXCLUSIVE")
            status, answer = hall.submit(rec["game-2.varrec"], "Locked")
            check(status == 503 and "cannot store" in answer.get("error", ""), f"503 while locked: {status} {answer}")
            holder.execute("ROLLBACK")
            holder.close()
        else:
            CLUSTER.stop()
            for what, (status, answer) in [("upload", hall.submit(rec["game-2.varrec"], "Locked")),
                                           ("board", hall.get_json("/api/games"))]:
                check(status == 503 and "cannot be reached" in answer.get("error", ""),
                      f"{what}: 503 while the database is down: {status} {answer}")
            CLUSTER.start()
        status, answer = hall.submit(rec["game-2.varrec"], "Locked")
        check(status == 201, f"accepted once the database can be written: {status} {answer}")
    finally:
        hall.stop()

    # SIGTERM while a recording is being verified: its answer still comes.
    db = database(work, "hall2")
    hall = Hall(db)
    connection = http.client.HTTPConnection("127.0.0.1", hall.port, timeout=30)
    connection.request("POST", "/api/games?name=Last", rec["long.varrec"])
    deadline = time.time() + 30
    while not has_children(hall.process.pid) and time.time() < deadline:
        time.sleep(0.002)
    check(has_children(hall.process.pid), "the hall verifies the last upload")
    hall.process.send_signal(signal.SIGTERM)
    response = connection.getresponse()
    # A verdict slower than the server's wait is answered 202, with where to
    # ask for it; the workers still store it before the hall stops.
    check(response.status in (201, 202), f"the verification under way finished: {response.status}")
    check(hall.process.wait(timeout=30) == 0, "then the hall stopped")
    check(query(db, "SELECT state FROM submissions") == [("accepted",)], "with the verdict stored")


def raw(port, data, source=None, timeout=10):
    """What the hall answers to the bytes `data`, sent as they are: the
    status and the whole answer."""
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout,
                                 source_address=(source, 0) if source else None)
    try:
        s.sendall(data)
        answer = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            answer += chunk
    finally:
        s.close()
    status = int(answer.split(b" ", 2)[1]) if answer.startswith(b"HTTP/1.1 ") else 0
    return status, answer


def held_upload(port, source, length=1048576):
    """A connection from `source` that has sent an upload's head and a part
    of its body of `length` bytes, and holds it: the socket, or the status
    the hall answered at once (0 for none)."""
    s = socket.create_connection(("127.0.0.1", port), timeout=10, source_address=(source, 0))
    s.sendall(b"POST /api/games?name=Held HTTP/1.1\r\nHost: h\r\nContent-Type: application/octet-stream\r\n"
              b"Content-Length: %d\r\n\r\n" % length + b"x" * 1000)
    s.settimeout(1)
    try:
        answer = s.recv(65536)
    except socket.timeout:
        return s, 0
    s.close()
    return None, int(answer.split(b" ", 2)[1]) if answer.startswith(b"HTTP/1.1 ") else -1


def case_memory(work):
    """Upload bodies are read into memory only within a budget: four
    recordings' worth for one address, the operator's --upload-memory for
    all; past it an upload is told to come back (503) before its body is
    read, and the budget is given back when a held upload ends."""
    rec, scores = make_recordings(os.path.join(work, "rec"), 2)
    hall = Hall(database(work, "memory"), "--upload-memory", "6", "--timeout", "60")
    held = []
    try:
        # One address: four bodies of 1 MiB under way, the fifth refused.
        for n in range(4):
            s, status = held_upload(hall.port, "127.0.0.21")
            check(s is not None, f"upload {n + 1} of one address is read: {status}")
            held.append(s)
        s, status = held_upload(hall.port, "127.0.0.21")
        check(s is None and status == 503, f"its fifth waits for room: {status}")
        # Others: the total of 6 MiB leaves room for two more bodies.
        for source in ("127.0.0.22", "127.0.0.23"):
            s, status = held_upload(hall.port, source)
            check(s is not None, f"{source} is read: {status}")
            held.append(s)
        status, headers, data = hall.request("POST", "/api/games?name=Ann", rec["game-1.varrec"],
                                             {"Content-Type": "application/octet-stream"}, source="127.0.0.24")
        check(status == 503 and headers.get("Retry-After") == "5" and "try again" in json.loads(data)["error"],
              f"the hall's budget is spent: {status} {headers.get('Retry-After')} {data!r}")
        status, _, _ = hall.request("GET", "/api/games", source="127.0.0.24")
        check(status == 200, f"a read is served meanwhile: {status}")
        # Uploads given up give their room back.
        for s in held:
            s.close()
        held = []
        deadline = time.time() + 20
        status, answer = 0, {}
        while time.time() < deadline:
            status, answer = hall.submit(rec["game-1.varrec"], "Ann", source="127.0.0.24")
            if status != 503:
                break
            time.sleep(0.2)
        check(status == 201 and answer.get("score") == scores["game-1.varrec"],
              f"once they left, an upload is taken: {status} {answer}")
    finally:
        for s in held:
            s.close()
        hall.stop()


def case_front(work):
    """The front's rules, each with the request that breaks it."""
    # A head's deadline of a minute: an answer that waited for it would come
    # long after the bound below.
    hall = Hall(database(work, "front"), "--timeout", "60")
    try:
        long_field = b"X-Long: " + b"a" * 9000 + b"\r\n"
        many_fields = b"".join(b"a%d: b\r\n" % n for n in range(100))
        cases = [
            ("a 9,000-byte header", b"GET / HTTP/1.1\r\nHost: h\r\n" + long_field + b"\r\n", 431),
            ("a million tiny headers, cut at the bound",
             b"GET / HTTP/1.1\r\nHost: h\r\n" + b"a:b\r\n" * 20000 + b"\r\n", 431),
            ("a hundred fields", b"GET / HTTP/1.1\r\nHost: h\r\n" + many_fields + b"\r\n", 431),
            ("a 9,000-byte query", b"GET /api/games?x=" + b"a" * 9000 + b" HTTP/1.1\r\nHost: h\r\n\r\n", 414),
            ("a 20 KB query, past the head's bound", b"GET /api/games?x=" + b"a" * 20000 + b" HTTP/1.1\r\nHost: h\r\n\r\n",
             414),
            ("a 20 KB header", b"GET / HTTP/1.1\r\nHost: h\r\nX-Long: " + b"a" * 20000 + b"\r\n\r\n", 431),
            ("two lengths", b"POST /api/games?name=A HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n"
             b"Content-Length: 3\r\n\r\nabc", 400),
            ("a negative length", b"POST /api/games?name=A HTTP/1.1\r\nHost: h\r\nContent-Length: -1\r\n\r\n", 400),
            ("a length of two numbers", b"POST /api/games?name=A HTTP/1.1\r\nHost: h\r\nContent-Length: 3, 4\r\n\r\n",
             400),
            ("more than 1 MiB", b"POST /api/games?name=A HTTP/1.1\r\nHost: h\r\nContent-Length: 1048577\r\n\r\n", 413),
            ("a bad chunk", b"POST /api/games?name=A HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
             b"zz\r\nabc\r\n0\r\n\r\n", 400),
            ("PUT", b"PUT /api/games HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 405),
            ("DELETE", b"DELETE /api/games/1 HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", 405),
            ("OPTIONS", b"OPTIONS / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", 405),
            ("a bad id", b"GET /api/games/abc HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", 404),
            ("a zero id", b"GET /api/games/0 HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", 404),
            ("no such entry", b"GET /api/games/7 HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", 404),
            ("not HTTP", b"HELLO\r\n\r\n", 400),
            ("a path out of the pages", b"GET /play/../../etc/passwd HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n",
             404),
        ]
        for what, data, want in cases:
            start = time.time()
            status, answer = raw(hall.port, data, timeout=90)
            took = time.time() - start
            check(status == want, f"{what}: {status}, wanted {want}: {answer[:200]!r}")
            # Answered for what came, not when the head's deadline runs out.
            check(took < 30, f"{what}: answered after {took:.2f} s, as if at the deadline")
            head, _, body = answer.partition(b"\r\n\r\n")
            if want == 405:
                check(re.search(rb"\r\nAllow: [A-Z, ]+", head) is not None, f"{what}: 405 says what is allowed: {head!r}")
            if want != 0:
                try:
                    check("error" in json.loads(body), f"{what}: the error is in the body")
                except ValueError:
                    check(False, f"{what}: a JSON body, not {body[:100]!r}")

        # One address holds its own few connections; the next is told so at
        # once, and another address is served meanwhile.
        held = []
        for _ in range(200):
            s = socket.create_connection(("127.0.0.1", hall.port))
            held.append(s)
        refused = 0
        for s in held:
            s.settimeout(0.2)
            try:
                if s.recv(100).startswith(b"HTTP/1.1 429"):
                    refused += 1
            except socket.timeout:
                pass
        check(refused >= 150, f"connections past the address's budget refused at once: {refused} of 200")
        start = time.time()
        status, _, _ = hall.request("GET", "/api/games", timeout=10, source="127.0.0.2")
        check(status == 200, f"another address is served while 200 connections are held: {status}")
        print(f"another address was answered in {time.time() - start:.3f} s")
        for s in held:
            s.close()

    finally:
        hall.stop()

    hall = Hall(database(work, "front2"), "--timeout", "2")
    try:
        # A head that trickles past its deadline is dropped, whatever it sends.
        s = socket.create_connection(("127.0.0.1", hall.port))
        start = time.time()
        s.sendall(b"GET / HTTP/1.1\r\n")
        dropped = None
        for _ in range(8):
            time.sleep(0.5)
            try:
                s.sendall(b"X-A: b\r\n")
            except OSError:
                dropped = time.time() - start
                break
        s.close()
        check(dropped is not None and dropped < 4, f"a trickling head dropped at its deadline: {dropped}")
    finally:
        hall.stop()

def proxy_checks(work, host, proxy, other, other_key):
    """--trust-proxy PROXY on a hall at `host`: from PROXY the rightmost
    X-Forwarded-For entry is the client for the rate and the turns, and the
    proxy holds more connections than a client may; from `other` (whose
    budget key is `other_key`) the header is ignored."""
    db = database(work, "proxy" + str(len(os.listdir(work))))
    hall = Hall(db, "--trust-proxy", proxy, "--rate", "2", "--connections", "4", host=host)
    try:
        sent = []

        def upload(source, forwarded=None):
            # Other bytes each time: the same ones would be the same submission.
            sent.append(b"not a recording %d" % len(sent))
            headers = {"X-Forwarded-For": forwarded} if forwarded else {}
            return hall.request("POST", "/api/games?name=P", sent[-1], headers, source=source)[0]

        # Through the proxy: each client has its own rate, whatever it put
        # before the entry the proxy added.
        through = [upload(proxy, forwarded) for forwarded in
                   ["198.51.100.7", "198.51.100.7", "198.51.100.7", "203.0.113.1, 198.51.100.8",
                    "198.51.100.8, 198.51.100.7", "198.51.100.9"]]
        check(through == [400, 400, 429, 400, 429, 400], f"{proxy}: the rate of the clients behind it: {through}")
        # Not the proxy: the header is the client's own word, and ignored.
        direct = [upload(other, f"198.51.100.{n}") for n in (20, 21, 22)]
        check(direct == [400, 400, 429], f"{other}: a forged X-Forwarded-For: {direct}")
        clients = sorted(row[0] for row in query(db, "SELECT DISTINCT client FROM submissions"))
        check(clients == sorted([other_key, "198.51.100.7", "198.51.100.8", "198.51.100.9"]),
              f"the turns are taken by the clients' addresses: {clients}")
        logged = [line.split()[1] for line in hall.log if " POST /api/games " in line]
        check(proxy not in logged and "198.51.100.20" not in logged and other in logged,
              f"the log names the clients: {logged}")

        # The proxy holds more connections than a client may (4); another
        # address past its four is told so at once.
        for source, spared in [(proxy, True), (other, False)]:
            held = [socket.create_connection((host, hall.port), source_address=(source, 0)) for _ in range(10)]
            refused = 0
            for s in held:
                s.settimeout(0.5)
                try:
                    refused += s.recv(100).startswith(b"HTTP/1.1 429")
                except socket.timeout:
                    pass
            if spared:
                check(refused == 0, f"{source}: the proxy's ten connections: {refused} refused")
                status, _, _ = hall.request("GET", "/healthz", source=source)
                check(status == 200, f"{source}: and an eleventh is served: {status}")
            else:
                check(refused == 6, f"{source}: ten connections, {refused} refused, not 6")
            for s in held:
                s.close()
    finally:
        hall.stop()


def in_network_of_its_own(run):
    """Runs `run` in a child process with a network namespace of its own,
    whose loopback has the addresses fd00::1 to fd00::3 of one /64; its
    failures are this process's. False when the machine allows none (not
    root, or no namespaces)."""
    libc = ctypes.CDLL(None, use_errno=True)
    child = os.fork()
    if child == 0:
        code = 77
        try:
            CLONE_NEWNET = 0x40000000
            if libc.unshare(CLONE_NEWNET) == 0:
                commands = [["ip", "link", "set", "lo", "up"]] + [
                    ["ip", "-6", "addr", "add", f"fd00::{n}/64", "dev", "lo", "nodad"] for n in (1, 2, 3)]
                if all(subprocess.run(c, capture_output=True).returncode == 0 for c in commands):
                    code = 1  # should `run` raise
                    run()
                    code = 1 if failures else 0
        finally:
            sys.stdout.flush()
            os._exit(code)
    _, status = os.waitpid(child, 0)
    code = os.waitstatus_to_exitcode(status)
    check(code in (0, 77), f"the checks in a network of their own: exit {code}")
    return code != 77


def case_proxy(work):
    proxy_checks(work, "127.0.0.1", "127.0.0.3", "127.0.0.4", "127.0.0.4")
    # A neighbour of an IPv6 proxy, in its /64, is not the proxy. (The
    # cluster listens on the machine's own loopback, out of reach there: the
    # front is the same on either database.)
    if CLUSTER is not None:
        return
    if not in_network_of_its_own(lambda: proxy_checks(work, "fd00::1", "fd00::2", "fd00::3", "fd00::/64")):
        print("no network namespace here: the IPv6 proxy's neighbour is not tried")


def fill_board(db, count):
    """`count` entries put straight into the database, in two classes of
    minutes, with runs of equal scores; their ids in the board's order."""
    columns = ("INSERT INTO entries (name, score, minutes, speed, played, sha256, run_key, length, verified_by, "
               "submitted, play) ")
    if CLUSTER is None:
        def digest(label):
            return hashlib.sha256(label.encode()).digest()
        rows = [(f"P{n}", (n * 37) % 50 * 10 - 100, 1 + n % 2, 15, "2026-12-17 10:00:00", digest(f"sha {n}"),
                 digest(f"run {n}"), 9, "test", "2026-12-17 10:00:00", digest(f"play {n}"))
                for n in range(count)]
        with sqlite3.connect(db) as connection:
            connection.executemany(columns + "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
    else:
        def digest(label):
            return f"sha256(convert_to('{label} ' || n, 'UTF8'))"
        insert = (columns + f"SELECT 'P' || n, (n * 37) % 50 * 10 - 100, 1 + n % 2, 15, '2026-12-17 10:00:00', "
                  f"{digest('sha')}, {digest('run')}, 9, 'test', '2026-12-17 10:00:00', {digest('play')} "
                  f"FROM generate_series(0, {count - 1}) AS n")
        name = db.rsplit("/", 1)[1]
        CLUSTER.sql(name, insert)
        # PostgreSQL keeps the board's counts beside it: made anew here.
        CLUSTER.sql(name, "DELETE FROM board_counts; INSERT INTO board_counts SELECT minutes, speed, COUNT(*) "
                          "FROM entries WHERE on_board = 1 GROUP BY minutes, speed")
        CLUSTER.sql(name, "DELETE FROM board_scores; INSERT INTO board_scores SELECT score >> 10, COUNT(*) "
                          "FROM entries WHERE on_board = 1 GROUP BY score >> 10")
    return [int(i) for (i,) in query(db, "SELECT id FROM entries WHERE on_board = 1 ORDER BY score DESC, id")]


def data_segments_in(sock):
    """The segments with data this connection has received (Linux's
    tcp_info, tcpi_data_segs_in)."""
    info = sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 256)
    return int.from_bytes(info[152:156], "little")


def case_board(work):
    """The board at any depth, its answers on one kept-alive connection, and
    its caching."""
    pages = os.path.join(work, "pages")
    os.makedirs(pages)
    with open(os.path.join(pages, "index.html"), "w") as f:
        f.write("<!DOCTYPE html><title>the game</title>\n")
    db = database(work, "board")
    hall = Hall(db, "--web", pages)
    try:
        # Enough entries for several of the ranks' fences (every 256th key).
        order = fill_board(db, 700)

        # Three requests on one connection, each answered whole in a single
        # segment: a head and a body written apart would wait for the
        # client's delayed acknowledgement.
        connection = http.client.HTTPConnection("127.0.0.1", hall.port, timeout=10)
        connection.connect()
        for path in ("/api/games", "/", f"/api/games/{order[0]}"):
            before = data_segments_in(connection.sock)
            connection.request("GET", path)
            response = connection.getresponse()
            data = response.read()
            check(response.status == 200 and data, f"{path} on the kept-alive connection: {response.status}")
            check(not response.will_close, f"{path}: the connection is kept alive")
            segments = data_segments_in(connection.sock) - before
            check(segments == 1, f"{path}: its {len(data)}-byte answer came in {segments} segments, not one")
        connection.close()

        # Page by page after the last key, the whole board in order, ranked.
        seen, after = [], None
        while True:
            status, page = hall.get_json("/api/games?limit=100" + (f"&after={after}" if after else ""))
            check(status == 200, f"a page after {after}: {status}")
            if status != 200 or not page["games"]:
                break
            seen += [(g["id"], g["rank"]) for g in page["games"]]
            last = page["games"][-1]
            after = f"{last['score']},{last['id']}"
        check(seen == [(i, n + 1) for n, i in enumerate(order)], f"the pages by key read the board: {seen[:5]}...")
        for place in (1, 2, 255, 256, 257, 258, 511, 512, 513, 700):
            status, entry = hall.get_json(f"/api/games/{order[place - 1]}")
            check(status == 200 and entry["rank"] == place, f"the entry in place {place}: {status} {entry}")
        for path, want in [("/api/games?offset=10000", 200), ("/api/games?offset=10001", 400),
                           ("/api/games?offset=1000000000", 400), ("/api/games?after=12", 400),
                           ("/api/games?after=a,b", 400), ("/api/games?after=-100,1", 200),
                           ("/api/games?after=99999999999999999999,1", 400)]:
            status, _ = hall.get_json(path)
            check(status == want, f"{path}: {status}, wanted {want}")

        # The board's next-page links follow the key, within a class too.
        for start, wanted in [("/", order),
                              ("/?minutes=2",
                               [int(i) for (i,) in query(db, "SELECT id FROM entries WHERE minutes = 2 "
                                                             "ORDER BY score DESC, id")])]:
            shown, path = [], start
            while path:
                status, _, html = hall.request("GET", path)
                html = html.decode()
                check(status == 200, f"{path}: {status}")
                shown += [int(i) for i in re.findall(r'/api/games/(\d+)/recording" download', html)]
                lower = re.search(r'<a href="([^"]+)">Lower scores</a>', html)
                path = lower.group(1).replace("&amp;", "&") if lower else None
                check(path is None or "after=" in path, f"the next page is asked by key: {path}")
            check(shown == wanted, f"the board from {start} page by page: {len(shown)} of {len(wanted)} entries")

        # Each cached answer carries its ETag, and the same ETag sent back is
        # answered 304 without the body, until the answer changes.
        for path in ("/", "/api/games", f"/api/games/{order[1]}", "/play/", "/play/index.html"):
            status, headers, body = hall.request("GET", path)
            tag = headers.get("ETag", "")
            check(status == 200 and re.fullmatch(r'"[0-9a-f]{32}"', tag), f"{path}: an ETag: {tag!r}")
            caching = headers.get("Cache-Control", "")
            check(caching == "no-cache" if path.startswith("/play") else "must-revalidate" in caching,
                  f"{path}: revalidated: {caching!r}")
            for sent, want in [(tag, 304), ("W/" + tag, 304), ('"other", ' + tag, 304), ("*", 304),
                               ('"other"', 200),
                               (tag[:-2] + ("1" if tag[-2:-1] == "0" else "0") + '"', 200)]:
                status, headers, body = hall.request("GET", path, headers={"If-None-Match": sent})
                check(status == want, f"{path} with If-None-Match {sent}: {status}, wanted {want}")
                if want == 304:
                    check(body == b"" and headers.get("ETag") == tag, f"{path}: a 304 is the tag without the body")
        _, headers, _ = hall.request("GET", "/api/games")
        tag = headers.get("ETag")
        subprocess.run([HALL, "remove", str(order[0]), "--reason", "a test", "--db", db], check=True,
                       capture_output=True)
        status, headers, _ = hall.request("GET", "/api/games", headers={"If-None-Match": tag})
        check(status == 200 and headers.get("ETag") != tag, f"the board changed, its old tag is stale: {status}")

        # What answers an upload or a submission's state is never kept.
        for method, path, body in [("POST", "/api/games?name=Ada", b"not a recording"),
                                   ("GET", "/api/submissions/1", None)]:
            status, headers, _ = hall.request(method, path, body=body)
            check(headers.get("Cache-Control") == "no-store", f"{method} {path} ({status}): not kept")
    finally:
        hall.stop()


CASES = {"names": case_names, "verdicts": case_verdicts, "forgeries": case_forgeries, "concurrent": case_concurrent,
         "kill": case_kill, "outside": case_outside, "waits": case_waits, "limits": case_limits, "memory": case_memory,
         "front": case_front,
         "proxy": case_proxy, "board": case_board}

if __name__ == "__main__":
    use_build(sys.argv[1])
    case = sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="varmix-hall-e2e-") as WORK:
        if "--postgresql" in sys.argv[3:]:
            import pg_cluster
            CLUSTER = pg_cluster.Cluster()
        try:
            CASES[case](WORK)
        finally:
            if CLUSTER is not None:
                CLUSTER.remove()
    if failures:
        print(f"{len(failures)} checks failed")
        sys.exit(1)
    print("ok")
