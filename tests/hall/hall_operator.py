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


UPLOADS = 200  # uploads the backups are taken among
SENDERS = 4  # client threads sending them


def board_of(hall):
    """The hall's whole board, best first: (sha256, id, name, score, rank) each."""
    games = []
    while True:
        status, page = hall.get_json("/api/games?limit=100&offset=%d" % len(games))
        check(status == 200, f"the board's page at {len(games)}: {status}")
        games += page["games"]
        if status != 200 or not page["games"] or len(games) >= page["total"]:
            return [(g["sha256"], g["id"], g["name"], g["score"], g["rank"]) for g in games]


def take_copy(live, copy):
    """A copy of the database `live` while it serves, by the way its
    database is copied; the copy's place (a file, or a database's URL)."""
    if e2e.CLUSTER is None:
        done = run("backup", copy, "--db", live)
        check(done.returncode == 0 and done.stdout.startswith("backed up "),
              f"backup during uploads: {done.returncode} {done.stdout} {done.stderr}")
        return copy
    # The README's lines: pg_dump while the hall serves, pg_restore into a
    # database of its own.
    name = os.path.basename(copy).replace(".", "_").replace("-", "_")
    dump = copy + ".dump"
    source = e2e.CLUSTER.address() + "/" + live.rsplit("/", 1)[1]
    done = subprocess.run([os.path.join(e2e.CLUSTER.bin, "pg_dump"), "--format=custom", "--file=" + dump, source],
                          capture_output=True, text=True, timeout=60)
    check(done.returncode == 0, f"pg_dump during uploads: {done.stderr}")
    target = e2e.CLUSTER.create(name)
    done = subprocess.run([os.path.join(e2e.CLUSTER.bin, "pg_restore"), "--no-owner", "--dbname=" + target, dump],
                          capture_output=True, text=True, timeout=60)
    check(done.returncode == 0, f"pg_restore: {done.stderr}")
    return target


def case_backup(work):
    """Copies taken while several clients send UPLOADS games, each restored
    by a hall started on it: its board is the source's as it stood when the
    copy was taken, between what had been answered before and what the
    source holds at the end, each recording whole; and the restored hall
    takes a new upload under an id of its own."""
    rec, _ = make_recordings(os.path.join(work, "rec"), UPLOADS + 1)
    games = [rec["game-%d.varrec" % n] for n in range(1, UPLOADS + 1)]
    later = rec["game-%d.varrec" % (UPLOADS + 1)]  # sent to each restored hall
    live = database(work, "live")
    # Short leases: a copy's uploads still being verified wait for theirs
    # to run out before the restored hall takes them.
    hall = Hall(live, "--workers", "4", "--rate", "100000", "--connections", "100", "--lease", "2")
    answers = []  # (when answered, status, answer, the game's SHA-256)

    def upload(start):
        for n in range(start, len(games), SENDERS):
            status, answer = hall.submit(games[n], "P%d" % n)
            answers.append((time.monotonic(), status, answer, hashlib.sha256(games[n]).hexdigest()))

    senders = [threading.Thread(target=upload, args=(k,)) for k in range(SENDERS)]
    for s in senders:
        s.start()
    copies = []  # (copy, when it was begun)
    while any(s.is_alive() for s in senders) and len(copies) < 8:
        began = time.monotonic()
        copies.append((take_copy(live, os.path.join(work, "copy-%d.sqlite" % len(copies))), began))
        time.sleep(0.2)
    for s in senders:
        s.join()
    copies.append((take_copy(live, os.path.join(work, "final.sqlite")), time.monotonic()))
    source = board_of(hall)
    hall.stop()
    check(sorted(a[1] for a in answers) == [201] * len(games), f"every upload accepted: {[a[1] for a in answers]}")

    everything = {(i, sha) for i, sha, _, _ in stored_entries(live)}
    check(len(everything) == len(games) and len(source) == len(games), "the source holds every upload")
    counts, queued = [], []
    for copy, began in copies:
        entries = stored_entries(copy)
        held = {(i, sha) for i, sha, _, _ in entries}
        counts.append(len(entries))
        # Every entry answered before the copy began; nothing the source lacks.
        answered = {(a[2]["id"], a[3]) for a in answers if a[1] == 201 and a[0] < began}
        check(answered <= held, f"{copy}: every entry answered before the copy: {sorted(answered - held)} missing")
        check(held <= everything, f"{copy}: only entries the source holds: {sorted(held - everything)}")
        check(whole(entries), f"{copy}: every entry with its whole recording")
        # Uploads still waiting in the copy's queue: the restored hall
        # verifies them, as the source did.
        waiting = {row[0] for row in e2e.query(copy, "SELECT sha256 FROM submissions WHERE state = 'pending'")}
        queued.append(len(waiting))
        restored = Hall(copy, "--workers", "2", "--idle", "1")
        try:
            for _ in range(600):
                board = board_of(restored)
                if len(board) >= len(entries) + len(waiting):
                    break
                time.sleep(0.1)
            # The source's board as it stood: its entries that the copy
            # holds, in its order, and those the copy was still verifying,
            # whose ids (the order of equal scores) are the restored hall's.
            kept = {sha for _, sha in held} | waiting
            expected = [(sha, name, score) for sha, _, name, score, _ in source if sha in kept]
            got = [(sha, name, score) for sha, _, name, score, _ in board]
            check([g for g in got if g[0] not in waiting] == [e for e in expected if e[0] not in waiting],
                  f"{copy}: the board is the source's of its moment: " +
                  str([(n, g, e) for n, (g, e) in enumerate(zip(got, expected)) if g != e][:3]) +
                  f" of {len(got)} against {len(expected)}")
            check(sorted(got) == sorted(expected) and [g[2] for g in got] == [e[2] for e in expected],
                  f"{copy}: the uploads it was verifying are verified, each in its place")
            check([rank for *_, rank in board] == list(range(1, len(board) + 1)), f"{copy}: its ranks")
            ids = {sha: i for sha, i, *_ in source}
            check(all(ids[sha] == i for sha, i, *_ in board if sha not in waiting), f"{copy}: the entries' ids")
            for i, _, _, data in entries:
                status, _, body = restored.request("GET", f"/api/games/{i}/recording")
                check(status == 200 and body == data, f"{copy}: entry {i}'s recording served")
            # A new game takes an id no entry of the copy has.
            status, answer = restored.submit(later, "Later")
            taken = {i for _, i, *_ in board}
            check(status == 201 and answer["id"] not in taken,
                  f"{copy}: a new upload is an entry of its own: {status} {answer} beside {sorted(taken)[-3:]}")
            status, _, body = restored.request("GET", f"/api/games/{answer.get('id')}/recording")
            check(status == 200 and body == later, f"{copy}: the new entry's recording")
        finally:
            restored.stop()
    print("entries in the copies:", counts, "of", len(everything), "; waiting in their queues:", queued)
    check(any(0 < n < len(games) for n in counts), f"a copy taken while the uploads came in: {counts}")
    check(counts[-1] == len(games), "the last copy holds every entry")
    if e2e.CLUSTER is not None:
        return

    # What a backup refuses: an existing file (left as it was), a copy
    # another backup may be writing (left to it), a database that is not
    # there, a PostgreSQL hall (pg_dump's work).
    final = copies[-1][0]
    check(os.stat(final).st_mode & 0o777 == 0o600, f"the copy is its owner's alone: {os.stat(final).st_mode:o}")
    before = open(final, "rb").read()
    done = run("backup", final, "--db", live)
    check(done.returncode == 1 and "exists" in done.stderr and open(final, "rb").read() == before,
          f"a backup over an existing file: {done.returncode} {done.stderr}")
    # A partial copy already there, or a link planted in its place (to a
    # file the backup's user may write): left as they are.
    target = os.path.join(work, "precious")
    for kind in ("file", "link"):
        other = os.path.join(work, "other-%s.sqlite" % kind)
        with open(target if kind == "link" else other + ".partial", "wb") as f:
            f.write(b"another backup's bytes")
        if kind == "link":
            os.symlink(target, other + ".partial")
        done = run("backup", other, "--db", live)
        check(done.returncode == 1 and "another backup may be writing it" in done.stderr and not os.path.exists(other)
              and open(other + ".partial", "rb").read() == b"another backup's bytes",
              f"a backup beside a partial copy's {kind}: {done.returncode} {done.stderr}")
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
    journal.send_signal(signal.SIGTERM)
    rest = journal.stderr.read()
    journal.wait(timeout=30)
    check(rest.startswith("127.0.0.1 GET /healthz 200 6 "), f"a journal's line has no time of its own: {rest!r}")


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
