#!/usr/bin/env python3
"""The operator's commands over the real hall: backups made while uploads
stream in, each restored by a hall started on it; removals listed and undone.

    hall_operator.py BUILD_DIR CASE [--postgresql]

CASE is backup (SQLite) or moderation (either database)."""
import hashlib
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hall_e2e as e2e  # noqa: E402
from hall_e2e import Hall, check, database, make_recordings, stored_entries  # noqa: E402


def run(*args):
    return subprocess.run([e2e.HALL, *args], capture_output=True, text=True, timeout=60,
                          env={"PATH": "/usr/bin:/bin", "HOME": e2e.WORK})


def whole(entries):
    """True when every entry holds its recording, the bytes it was verified by."""
    return all(data is not None and len(data) == length and hashlib.sha256(data).hexdigest() == sha
               for _, sha, length, data in entries)


def case_backup(work):
    rec, _ = make_recordings(os.path.join(work, "rec"), 24)
    games = [rec["game-%d.varrec" % n] for n in range(1, 25)]
    live = database(work, "live")
    hall = Hall(live, "--workers", "2")
    answers = []

    def upload(start):
        for n in range(start, len(games), 2):
            answers.append(hall.submit(games[n], "P%d" % n))

    senders = [threading.Thread(target=upload, args=(k,)) for k in (0, 1)]
    for s in senders:
        s.start()
    copies = []
    while any(s.is_alive() for s in senders) and len(copies) < 6:
        copy = os.path.join(work, "copy-%d.sqlite" % len(copies))
        done = run("backup", copy, "--db", live)
        check(done.returncode == 0 and done.stdout.startswith("backed up "),
              f"backup during uploads: {done.returncode} {done.stdout} {done.stderr}")
        copies.append(copy)
        time.sleep(0.2)
    for s in senders:
        s.join()
    final = os.path.join(work, "final.sqlite")
    check(run("backup", final, "--db", live).returncode == 0, "a backup after the uploads")
    copies.append(final)
    hall.stop()
    check(sorted(a[0] for a in answers) == [201] * len(games), f"every upload accepted: {[a[0] for a in answers]}")

    everything = {(i, sha) for i, sha, _, _ in stored_entries(live)}
    counts = []
    for copy in copies:
        entries = stored_entries(copy)
        counts.append(len(entries))
        check(whole(entries), f"{copy}: every entry with its whole recording")
        check({(i, sha) for i, sha, _, _ in entries} <= everything, f"{copy}: only entries the hall made")
        # A hall started on the copy serves it: the board and each recording.
        restored = Hall(copy)
        try:
            status, board = restored.get_json("/api/games?limit=100")
            check(status == 200 and board["total"] == len(entries), f"{copy}: the board holds the copy's entries")
            for i, _, _, data in entries:
                status, _, body = restored.request("GET", f"/api/games/{i}/recording")
                check(status == 200 and body == data, f"{copy}: entry {i}'s recording served")
        finally:
            restored.stop()
    print("entries in the copies:", counts, "of", len(everything))
    check(counts[-1] == len(games), "the last copy holds every entry")

    # What a backup refuses: an existing file (left as it was), a database
    # that is not there, a PostgreSQL hall (pg_dump's work).
    before = open(final, "rb").read()
    done = run("backup", final, "--db", live)
    check(done.returncode == 1 and "exists" in done.stderr and open(final, "rb").read() == before,
          f"a backup over an existing file: {done.returncode} {done.stderr}")
    done = run("backup", os.path.join(work, "x.sqlite"), "--db", os.path.join(work, "none.sqlite"))
    check(done.returncode == 1 and not os.path.exists(os.path.join(work, "none.sqlite")),
          f"a backup of no database: {done.returncode} {done.stderr}")
    done = run("backup", os.path.join(work, "x.dump"), "--db", "postgresql://hall@127.0.0.1:1/hall")
    check(done.returncode == 2 and "pg_dump" in done.stderr, f"a PostgreSQL backup: {done.returncode} {done.stderr}")


def case_moderation(work):
    rec, scores = make_recordings(os.path.join(work, "rec"), 3)
    db = database(work, "moderated")
    hall = Hall(db)
    try:
        ids = [hall.submit(rec["game-%d.varrec" % n], "P%d" % n)[1]["id"] for n in (1, 2, 3)]
        status, board = hall.get_json("/api/games")
        ranks = {g["id"]: n for n, g in enumerate(board["games"])}
        victim = ids[1]
        done = run("remove", str(victim), "--reason", "cheat\x1b[2J\u009b2J", "--db", db)
        check(done.returncode == 0, f"remove: {done.stderr}")
        done = run("removed", "--db", db)
        fields = done.stdout.rstrip("\n").split("\t")
        check(done.returncode == 0 and len(done.stdout.splitlines()) == 1 and fields[0] == str(victim)
              and fields[4] == "cheat?[2J?2J" and fields[1].startswith("20"),
              f"removed lists the removal, its date and its reason made harmless: {done.stdout!r}")
        status, board = hall.get_json("/api/games")
        check(board["total"] == 2 and victim not in [g["id"] for g in board["games"]], "the entry is off the board")

        done = run("restore", str(victim), "--db", db)
        check(done.returncode == 0 and f"restored entry {victim}" in done.stdout, f"restore: {done.stderr}")
        status, board = hall.get_json("/api/games")
        check(board["total"] == 3 and {g["id"]: n for n, g in enumerate(board["games"])} == ranks,
              f"the entry is back in its place: {board}")
        status, entry = hall.get_json(f"/api/games/{victim}")
        check(status == 200 and entry["rank"] == ranks[victim] + 1, f"its rank again: {entry}")
        status, _, body = hall.request("GET", f"/api/games/{victim}/recording")
        check(status == 200 and body == rec["game-2.varrec"], "its recording again")
        check(run("removed", "--db", db).stdout == "", "no removals left")

        for args, why in [(["restore", str(victim)], "an entry on the board"),
                          (["restore", "9999"], "no such entry")]:
            done = run(*args, "--db", db)
            check(done.returncode == 1 and "was not taken off the board" in done.stderr, f"restore of {why}")
        done = run("restore", "1x", "--db", db)
        check(done.returncode == 2, f"restore of a bad id: {done.returncode}")
    finally:
        hall.stop()


REQUEST_LINE = re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ )?(\S+) (\S+) (\S+) (\d{3}) (\d+) (\d+)ms")


def case_logs(work):
    """A line per request and per verdict, harmless whatever the client
    sends; /healthz, /readyz and the icon; /readyz 503 while PostgreSQL is
    stopped."""
    rec, scores = make_recordings(os.path.join(work, "rec"), 1)
    db = database(work, "logged")
    hall = Hall(db)
    try:
        status, answer = hall.submit(rec["game-1.varrec"], "Ada")
        for path, status, kind in [("/healthz", 200, "text/plain"), ("/readyz", 200, "text/plain"),
                                   ("/favicon.svg", 200, "image/svg+xml"), ("/favicon.ico", 200, "image/svg+xml")]:
            got, headers, body = hall.request("GET", path)
            check(got == status and headers.get("Content-Type", "").startswith(kind), f"{path}: {got} {headers}")
        _, _, icon = hall.request("GET", "/favicon.svg")
        check(icon.startswith(b"<?xml") and b"<svg" in icon, "the icon is the package's SVG")
        _, _, board = hall.request("GET", "/")
        check(b'<link rel="icon" href="/favicon.svg"' in board, "the board names its icon")
        # A target holding escapes and line ends, and a name in the query.
        for target in [b"/x\x1b[2J\rforged 200 0 0ms\x9b", b"/a\xc2\x9b%1b"]:
            raw = socket.create_connection(("127.0.0.1", hall.port))
            raw.sendall(b"GET " + target + b" HTTP/1.1\r\nHost: h\r\n\r\n")
            raw.recv(4096)
            raw.close()
        hall.request("GET", "/api/games?name=SecretName", headers={"Authorization": "Bearer hunter2"})
        if e2e.CLUSTER is not None:
            e2e.CLUSTER.stop()
            try:
                got, _, _ = hall.request("GET", "/readyz")
                check(got == 503, f"/readyz while PostgreSQL is stopped: {got}")
                got, _, _ = hall.request("GET", "/healthz")
                check(got == 200, f"/healthz while PostgreSQL is stopped: {got}")
            finally:
                e2e.CLUSTER.start()
            for _ in range(50):
                if hall.request("GET", "/readyz")[0] == 200:
                    break
                time.sleep(0.2)
            check(hall.request("GET", "/readyz")[0] == 200, "/readyz once PostgreSQL is back")
    finally:
        hall.stop()
    log = "".join(hall.log)
    requests = [m for m in (REQUEST_LINE.match(line) for line in hall.log) if m]
    paths = [(m.group(3), m.group(4), m.group(5)) for m in requests]
    check(("POST", "/api/games", "201") in paths and ("GET", "/favicon.ico", "200") in paths,
          f"a line per request: {paths}")
    check(all(m.group(1) for m in requests), "each line stamped with the time")
    check(all(m.group(2) == "127.0.0.1" for m in requests), "each with the client's address")
    check("\x1b" not in log and "\x9b" not in log and "\r" not in log and "forged" not in log,
          "a client's bytes cannot end or colour a line")
    check(("-", "-", "400") in paths and ("GET", "/a%C2%9B%251b", "404") in paths,
          f"a bad request and a path of raw bytes, each one line: {paths}")
    check("SecretName" not in log and "hunter2" not in log, "no query and no credentials in the log")
    verdict = [line for line in hall.log if " submission=" in line]
    check(len(verdict) == 1 and re.search(r"verified [0-9a-f]{64} submission=\d+ entry=%d name=Ada accepted "
                                          r"score=%d cpu=\d+ms: the replay matches" %
                                          (answer["id"], scores["game-1.varrec"]), verdict[0]),
          f"the verdict's line: {verdict}")

    # Under systemd's journal, which stamps lines itself, no time of its own.
    journal = subprocess.Popen([e2e.HALL, "serve", "--listen", "127.0.0.1:0", "--db", database(work, "journal")],
                               stderr=subprocess.PIPE, text=True,
                               env={"PATH": "/usr/bin:/bin", "TMPDIR": work, "JOURNAL_STREAM": "8:1234"})
    port = int(re.search(r":(\d+)/", journal.stderr.readline()).group(1))
    urllib.request.urlopen(f"http://127.0.0.1:{port}/healthz").read()
    # The request's line is written once its answer is sent, which the
    # client may see first: read it before stopping the hall.
    line = journal.stderr.readline()
    journal.send_signal(signal.SIGTERM)
    journal.stderr.read()
    journal.wait(timeout=30)
    check(line.startswith("127.0.0.1 GET /healthz 200 6 "), f"a journal's line has no time of its own: {line!r}")


CASES = {"backup": case_backup, "moderation": case_moderation, "logs": case_logs}

if __name__ == "__main__":
    e2e.use_build(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="varmix-hall-operator-") as work:
        e2e.WORK = work
        if "--postgresql" in sys.argv[3:]:
            import pg_cluster
            e2e.CLUSTER = pg_cluster.Cluster()
        try:
            CASES[sys.argv[2]](work)
        finally:
            if e2e.CLUSTER is not None:
                e2e.CLUSTER.remove()
    if e2e.failures:
        print(f"{len(e2e.failures)} checks failed")
        sys.exit(1)
    print("ok")
