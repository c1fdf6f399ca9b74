#!/usr/bin/env python3
"""The operator's commands over the real hall: backups made while uploads
stream in, each restored by a hall started on it; removals listed and undone.

    hall_operator.py BUILD_DIR CASE [--postgresql]

CASE is backup (SQLite), moderation, logs or metrics (either database)."""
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
import urllib.request

try:
    from prometheus_client.parser import text_string_to_metric_families
except ImportError:  # Debian's python3-prometheus-client, under a Python from elsewhere
    sys.path.append("/usr/lib/python3/dist-packages")
    from prometheus_client.parser import text_string_to_metric_families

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
        if e2e.CLUSTER is None:
            # Another process holds the file's write lock: the upload waits
            # for it (5 s) holding the hall's writer; the probe and a scrape
            # read beside it and answer meanwhile.
            holder = sqlite3.connect(db, isolation_level=None)
            holder.execute("BEGIN IMMEDIATE")
            waiting = threading.Thread(target=lambda: hall.submit(rec["game-1.varrec"], "Held", follow=False))
            try:
                waiting.start()
                time.sleep(0.5)
                got, _, _ = hall.request("GET", "/readyz")
                scraped, _, _ = raw_get(hall.admin_port, "/metrics")
                check(got == 200 and scraped == 200 and waiting.is_alive(),
                      f"/readyz and /metrics while a write waits: {got} {scraped} {waiting.is_alive()}")
            finally:
                holder.execute("ROLLBACK")
                holder.close()
                waiting.join()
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

    # A refused verdict names its player too.
    damaged = bytearray(rec["game-1.varrec"])
    damaged[len(damaged) // 2] ^= 0x55
    hall = Hall(database(work, "refusing"))
    try:
        status, refused = hall.submit(bytes(damaged), "Eve")
    finally:
        hall.stop()
    verdict = [line for line in hall.log if " submission=" in line]
    check(status == 400 and len(verdict) == 1 and
          re.search(r"submission=%d entry=- name=Eve refused score=0 cpu=\d+ms: the recording is damaged" %
                    refused["submission"], verdict[0]), f"a refusal's line: {verdict}")
    check(any(re.match(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ varmix-hall: stopping$", line) for line in hall.log),
          f"the hall's own messages through the same log, stamped: {hall.log[-3:]}")

    # Under systemd's journal, which stamps lines itself, no time of its
    # own: only where standard error is the stream JOURNAL_STREAM names (its
    # device and inode), not wherever the variable is set.
    def first_lines(journal_stream, name):
        read, write = os.pipe()
        own = os.fstat(write)
        env = {"PATH": "/usr/bin:/bin", "TMPDIR": work,
               "JOURNAL_STREAM": journal_stream or f"{own.st_dev}:{own.st_ino}"}
        journal = subprocess.Popen([e2e.HALL, "serve", "--listen", "127.0.0.1:0", "--admin-listen", "off", "--db",
                                    database(work, name)], stderr=write, env=env)
        os.close(write)
        lines = os.fdopen(read, "r")
        first = lines.readline()
        port = int(re.search(r":(\d+)/", first).group(1))
        urllib.request.urlopen(f"http://127.0.0.1:{port}/healthz").read()
        # The request's line is written once its answer is sent, which the
        # client may see first: read it before stopping the hall.
        line = lines.readline()
        journal.send_signal(signal.SIGTERM)
        rest = line + lines.read()
        journal.wait(timeout=30)
        lines.close()
        return first, rest

    first, rest = first_lines(None, "journal")
    check(first.startswith("varmix-hall: serving ") and rest.startswith("127.0.0.1 GET /healthz 200 6 "),
          f"a journal's lines have no time of their own: {first!r} {rest!r}")
    first, rest = first_lines("8:1234", "elsewhere")
    check(re.match(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ varmix-hall: serving ", first) and
          re.match(r"\d{4}-\d\d-\d\dT\S+ 127\.0\.0\.1 GET /healthz 200 6 ", rest),
          f"JOURNAL_STREAM naming another stream: stamped all the same: {first!r} {rest!r}")

    # Standard error a pipe that nobody reads: the front answers on, the
    # lines it cannot write are dropped and counted, and said once the pipe
    # takes lines again; every request is either a line or a drop.
    if e2e.CLUSTER is None:
        read, write = os.pipe()
        blocked = subprocess.Popen([e2e.HALL, "serve", "--listen", "127.0.0.1:0", "--admin-listen", "127.0.0.1:0",
                                    "--db", database(work, "unread")], stderr=write,
                                   env={"PATH": "/usr/bin:/bin", "TMPDIR": work})
        os.close(write)
        lines = os.fdopen(read, "r")
        first = lines.readline()
        port = int(re.search(r"serving http://127\.0\.0\.1:(\d+)/", first).group(1))
        admin = int(re.search(r"metrics at http://127\.0\.0\.1:(\d+)/", first).group(1))
        sent = 8000
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        answered = 0
        try:
            for _ in range(sent):
                connection.request("GET", "/healthz")
                answered += connection.getresponse().read() == b"alive\n"
        except OSError as e:
            print("the front stopped answering:", e)
        connection.close()
        check(answered == sent, f"every request answered while the log is not read: {answered} of {sent}")
        dropped = scrape(admin).get(("varmix_hall_log_lines_dropped_total", ()), 0)
        check(dropped > 0, f"lines dropped and counted: {dropped}")
        blocked.send_signal(signal.SIGTERM)
        rest = lines.read()
        blocked.wait(timeout=30)
        lines.close()
        written = len(re.findall(r" GET /healthz 200 6 ", rest))
        said = re.search(r"varmix-hall: (\d+) log lines were dropped", rest)
        # The stop's own message may find the lines full too: one more drop.
        stop_lost = 0 if "varmix-hall: stopping" in rest else 1
        check(said is not None and int(said.group(1)) == dropped + stop_lost and written + dropped == sent,
              f"{written} written and {dropped} dropped of {sent}: {said and said.group(0)}, stop lost {stop_lost}")

    # --log json: one object a line, the plain line's fields.
    rec2, scores2 = make_recordings(os.path.join(work, "rec2"), 2)
    hall = Hall(database(work, "json"), "--log", "json")
    try:
        check(json.loads(hall.log[0]).get("message", "").startswith("serving http://"), f"{hall.log[0]!r}")
        status, accepted = hall.submit(rec2["game-2.varrec"], "Zo\u00eb")
        hall.request("GET", "/nowhere?name=SecretName", headers={"Authorization": "Bearer hunter2"})
    finally:
        hall.stop()
    objects = [json.loads(line) for line in hall.log]
    check(all(line.isascii() for line in hall.log), "each line ASCII alone")
    stamp = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
    requests = [o for o in objects if "status" in o]
    check(all(set(o) == {"time", "client", "method", "path", "status", "bytes", "ms"} and stamp.match(o["time"]) and
              o["client"] == "127.0.0.1" and isinstance(o["ms"], int) for o in requests),
          f"each request's fields: {requests}")
    check({"method": "POST", "path": "/api/games", "status": 201} in
          [{k: o[k] for k in ("method", "path", "status")} for o in requests] and
          any(o["path"] == "/nowhere" and o["status"] == 404 for o in requests), f"the requests: {requests}")
    verdicts = [o for o in objects if "submission" in o]
    check(len(verdicts) == 1 and verdicts[0]["name"] == "Zo\u00eb" and verdicts[0]["entry"] == accepted["id"] and
          verdicts[0]["verdict"] == "accepted" and verdicts[0]["score"] == scores2["game-2.varrec"] and
          isinstance(verdicts[0]["cpu_ms"], int) and stamp.match(verdicts[0]["time"]),
          f"the verdict's fields: {verdicts}")
    check(any(o.get("message") == "stopping" for o in objects), "the messages too")
    check("SecretName" not in "".join(hall.log) and "hunter2" not in "".join(hall.log), "no query, no credentials")
    done = run("serve", "--log", "xml")
    check(done.returncode == 2 and "--log takes plain or json" in done.stderr, f"--log xml: {done.stderr}")


def scrape(port):
    """The samples of one scrape of /metrics at `port`, read by Prometheus's
    own client library: {(name, labels): value}."""
    status, headers, body = raw_get(port, "/metrics")
    check(status == 200 and headers.get("Content-Type", "").startswith("text/plain; version=0.0.4"),
          f"a scrape: {status} {headers}")
    found = {}
    for family in text_string_to_metric_families(body.decode()):
        for s in family.samples:
            found[(s.name, tuple(sorted(s.labels.items())))] = s.value
    return found


def raw_get(port, path, method="GET"):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    connection.request(method, path)
    response = connection.getresponse()
    body = response.read()
    connection.close()
    return response.status, dict(response.getheaders()), body


OUTCOMES = ["accepted", "refused", "duplicate", "rate_limited", "too_large", "name_taken", "name_closed"]


def uploads(samples):
    return {o: samples.get(("varmix_hall_uploads_total", (("outcome", o),))) for o in OUTCOMES}


def chunked_upload(port):
    """An upload sent in chunks, with no length beforehand, that goes one
    byte past 1 MiB: the hall learns it is too large only by reading it.
    Nothing is sent past the chunk that crosses the limit, so that the hall
    has read every byte when it answers and closes."""
    chunk = b"%x\r\n" % 65536 + b"x" * 65536 + b"\r\n"
    return e2e.raw(port, b"POST /api/games?name=Big HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n" +
                   chunk * ((1 << 20) // 65536) + b"1\r\n", timeout=30)[0]


def case_metrics(work):
    """A scripted mix of uploads, then a scrape that counts each outcome
    exactly, and a verification for each verdict; /metrics only on the
    operator's listener. On PostgreSQL the verdicts come from a worker of
    its own process, which the worker's own scrape counts."""
    rec, scores = make_recordings(os.path.join(work, "rec"), 3)
    secret = "Pa55-in-the-string"
    db = database(work, "counted")
    if e2e.CLUSTER is not None:
        db = db.replace("postgresql://postgres@", f"postgresql://postgres:{secret}@")
    postgresql = e2e.CLUSTER is not None
    # A server that verifies nothing on PostgreSQL: a worker does, apart.
    hall = Hall(db, "--rate", "8", *(["--workers", "0"] if postgresql else []))
    worker = None
    try:
        check(hall.admin_port is not None and hall.admin_port != hall.port, f"an operator's listener: {hall.log}")
        before = scrape(hall.admin_port)
        check(uploads(before) == {o: 0 for o in OUTCOMES}, f"every outcome there from the start at 0: {uploads(before)}")
        if postgresql:
            # Queued with no worker yet: the queue's gauges see it wait.
            status, queued = hall.submit(rec["game-1.varrec"], "Ada", follow=False)
            check(status == 202, f"no worker yet: {status} {queued}")
            time.sleep(1.1)
            waiting = scrape(hall.admin_port)
            check(waiting.get(("varmix_hall_queue_pending", ())) == 1 and
                  waiting.get(("varmix_hall_queue_oldest_pending_seconds", ()), 0) >= 1,
                  f"one waiting, a second old or more: {waiting.get(('varmix_hall_queue_pending', ()))} "
                  f"{waiting.get(('varmix_hall_queue_oldest_pending_seconds', ()))}")
            worker = subprocess.Popen([e2e.HALL, "worker", "--db", db, "--jobs", "2", "--admin-listen", "127.0.0.1:0"],
                                      stderr=subprocess.PIPE, text=True,
                                      env={"PATH": "/usr/bin:/bin", "TMPDIR": work})
            first = worker.stderr.readline()
            found = re.search(r"metrics at http://127\.0\.0\.1:(\d+)/metrics", first)
            check(found is not None, f"the worker's operator's listener: {first}")
            worker_port = int(found.group(1))
            worker_log = [first]
            threading.Thread(target=lambda: worker_log.extend(worker.stderr), daemon=True).start()
            # Sent again, as an impatient player would: the same upload's answer.
            status, _ = hall.submit(rec["game-1.varrec"], "Ada")
            check(status == 201, f"the worker verified it: {status}")

        damaged = bytearray(rec["game-2.varrec"])
        damaged[len(damaged) // 2] ^= 0x55
        mix = [
            # what, how, status; each but the too large by length and the bad
            # name takes one of the eight a minute
            ("accepted", lambda: hall.submit(rec["game-1.varrec"], "Ada")[0], 201),
            ("accepted", lambda: hall.submit(rec["game-2.varrec"], "Bob")[0], 201),
            ("a damaged recording", lambda: hall.submit(bytes(damaged), "Eve")[0], 400),
            ("a copy under another name", lambda: hall.submit(rec["game-1.varrec"], "Mallory")[0], 409),
            ("the same upload again", lambda: hall.submit(rec["game-1.varrec"], "Ada")[0], 201),
            ("too large, by its chunks", lambda: chunked_upload(hall.port), 413),
            ("too large, by its length", lambda: e2e.raw(hall.port, b"POST /api/games?name=Big HTTP/1.1\r\nHost: h\r\n"
                                                         b"Content-Length: 1048577\r\n\r\n")[0], 413),
            ("a name no player may take", lambda: hall.submit(rec["game-3.varrec"], "a\u202eb")[0], 400),
            # Ada's, written otherwise and sent without her key
            ("a name another player holds", lambda: hall.submit(rec["game-3.varrec"], "ADA")[0], 403),
            ("a name the operator closed", lambda: hall.submit(rec["game-3.varrec"], "Zed")[0], 403),
            ("rate limited", lambda: hall.submit(rec["game-3.varrec"], "Cat")[0], 429),
            ("rate limited", lambda: hall.submit(rec["game-3.varrec"], "Cat")[0], 429),
        ]
        if postgresql:
            mix = mix[1:4] + mix[5:]  # Ada's game, and the same again, went first
        closed = subprocess.run([e2e.HALL, "name", "close", "Zed", "--reason", "taken by the operator", "--db", db],
                                capture_output=True, text=True, env={"PATH": "/usr/bin:/bin", "TMPDIR": work})
        check(closed.returncode == 0, f"name close: {closed.returncode} {closed.stderr}")
        for what, send, want in mix:
            got = send()
            check(got == want, f"{what}: {got}, wanted {want}")
        expected = {"accepted": 2, "refused": 2, "duplicate": 1, "rate_limited": 2, "too_large": 2,
                    "name_taken": 1, "name_closed": 1}
        server = scrape(hall.admin_port)
        counted = uploads(server)
        verdicts = 3  # the two games and the damaged one, replayed
        if postgresql:
            mine = scrape(worker_port)
            theirs = uploads(mine)
            check(theirs == {o: (expected[o] - 1 if o == "refused" else expected[o]) if o in ("accepted", "refused")
                             else 0 for o in OUTCOMES},
                  f"the worker counts its verdicts: {theirs}")
            check(counted == {o: 0 if o == "accepted" else 1 if o == "refused" else expected[o] for o in OUTCOMES},
                  f"the server counts what it refused itself: {counted}")
            counted = {o: counted[o] + theirs[o] for o in OUTCOMES}
            check(mine.get(("varmix_hall_verification_seconds_count", ())) == verdicts and
                  server.get(("varmix_hall_verification_seconds_count", ())) == 0,
                  "the verifications in the worker's histogram, none in the server's")
            histogram = mine
        else:
            histogram = server
        check(counted == expected, f"each outcome counted exactly: {counted}, wanted {expected}")
        replays = [line for line in (worker_log if postgresql else hall.log) if " submission=" in line]
        check(len(replays) == verdicts and histogram.get(("varmix_hall_verification_seconds_count", ())) == verdicts,
              f"the histogram's count is the verdicts: {histogram.get(('varmix_hall_verification_seconds_count', ()))} "
              f"of {len(replays)} lines")
        check(histogram.get(("varmix_hall_verification_seconds_bucket", (("le", "+Inf"),))) == verdicts and
              0 < histogram.get(("varmix_hall_verification_seconds_sum", ()), 0) < 30 * verdicts,
              "its buckets and its sum")
        check(server.get(("varmix_hall_queue_pending", ())) == 0 and
              server.get(("varmix_hall_queue_oldest_pending_seconds", ())) == 0 and
              server.get(("varmix_hall_database_up", ())) == 1, "the queue empty, the database up")
        codes = {dict(k[1])["code"]: v for k, v in server.items() if k[0] == "varmix_hall_http_requests_total"}
        check(codes.get("400") == 2 and codes.get("409") == 1 and codes.get("413") == 2 and codes.get("429") == 2,
              f"the answers by status: {codes}")

        # /metrics is the operator's: strangers get 404; the health checks
        # answer on both.
        status, _, _ = hall.request("GET", "/metrics")
        check(status == 404, f"/metrics on the public listener: {status}")
        for path in ("/healthz", "/readyz"):
            check(hall.request("GET", path)[0] == 200 and raw_get(hall.admin_port, path)[0] == 200,
                  f"{path} on both listeners")
        check(raw_get(hall.admin_port, "/")[0] == 404 and raw_get(hall.admin_port, "/api/games")[0] == 404,
              "the operator's listener serves nothing else")
        check(raw_get(hall.admin_port, "/metrics", "POST")[0] == 405, "and only reads")
        after = scrape(hall.admin_port)
        codes = {dict(k[1])["code"]: v for k, v in after.items() if k[0] == "varmix_hall_http_requests_total"}
        check(codes.get("404") == 1, f"the public 404 counted, the operator's answers not: {codes}")

        if postgresql:
            # The database stopped: the scrape says so and counts the errors;
            # no log line holds the password or the connection string.
            errors = after.get(("varmix_hall_database_errors_total", ()))
            e2e.CLUSTER.stop()
            try:
                check(hall.submit(rec["game-3.varrec"], "Dan", follow=False)[0] in (429, 503), "an upload meanwhile")
                down = scrape(hall.admin_port)
                check(down.get(("varmix_hall_database_up", ())) == 0 and
                      ("varmix_hall_queue_pending", ()) not in down and
                      down.get(("varmix_hall_database_errors_total", ())) > errors,
                      f"down, without the queue's gauges, its errors counted: {down}")
                time.sleep(2)
            finally:
                e2e.CLUSTER.start()
    finally:
        hall.stop()
        if worker is not None:
            worker.send_signal(signal.SIGTERM)
            worker.wait(timeout=30)
    if postgresql:
        logs = "".join(hall.log) + "".join(worker_log)
        check(secret not in logs and "postgresql://" not in logs, "no password and no connection string in the logs")


CASES = {"backup": case_backup, "moderation": case_moderation, "logs": case_logs, "metrics": case_metrics}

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
