#!/usr/bin/env python3
"""The hall of fame's benchmarks, against the real varmix-hall:
  - verified one-minute games a second, each way beside the bare replay
    (`varscript --replay` of the same 60 files one at a time) in the same
    run, the median of three rounds taken in turn: `varmix-hall verify` one
    at a time; SQLite's serve and PostgreSQL's workers with 1 and 2 workers,
    the queue filled first (goals: per worker at least 0.9 of the bare
    replay, and at least 100 a second when the machine is quiet: its load
    average is printed beside); 1 -> 2 workers beside the bare replay's own
    1 -> 2 (two at once); 15-minute games (goal: 2 a second);
  - submissions a second from 32 clients at once, each recording distinct
    (goal: 10 a second);
  - the 99th percentile of the time to answer / and /api/games with 100,000
    entries on SQLite (goals: 50 ms and 20 ms); the board's first page, a
    page 90,000 deep and the last, asked by key, by one reader and by 64 at
    once (goal: 20 ms); three requests on one kept-alive connection; wrk
    with 64 and 256 connections on /api/games, / and /api/games/1 (goals:
    p99 under 20 ms at 64, no timeouts at 256);
  - on PostgreSQL (in a throwaway cluster) with 1,000,000 entries: the p99
    of /api/games and of an entry's rank (goal: 20 ms), the board's three
    pages by one reader and 64 (goal: 50 ms), the queries' plans;
  - on both, the database's bytes an entry beyond its recording, with its
    play, its submission's row and a name's key hash (goal: at most 1,024).
And then hall_front_bench.py, the front under attack. A goal missed in
either is printed MISSED and the exit status is 1.

    hall_bench.py BUILD_DIR [--board]   (--board: SQLite's board alone)"""
import collections
import contextlib
import hashlib
import http.client
import os
import random
import re
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "hall"))
import hall_e2e  # noqa: E402

missed = []


def report(what, value, unit, goal, better, said=""):
    ok = value >= goal if better == "higher" else value <= goal
    print(f"{what}: {said}{value:.{2 if unit == '' else 1}f} {unit}".rstrip()
          + f" (goal: {'at least' if better == 'higher' else 'at most'} {goal} {unit})".replace(" )", ")")
          + ("" if ok else "  MISSED"), flush=True)
    if not ok:
        missed.append(what.strip())


def verifications_per_second(path, seconds, accepted=True):
    """`varmix-hall verify` one after another, for about `seconds`."""
    count, start = 0, time.perf_counter()
    while time.perf_counter() - start < seconds or count < 3:
        run = subprocess.run([hall_e2e.HALL, "verify", path], capture_output=True)
        if (run.returncode == 0) != accepted:
            raise SystemExit("verify of " + path + ": " + run.stdout.decode())
        count += 1
    return count / (time.perf_counter() - start)


def p99_ms(hall, paths, count):
    times = []
    for _ in range(count):
        path = random.choice(paths)
        start = time.perf_counter()
        status, _, _ = hall.request("GET", path)
        times.append((time.perf_counter() - start) * 1000)
        if status != 200:
            raise SystemExit(f"GET {path}: {status}")
    times.sort()
    return times[int(len(times) * 0.99)]


# The games every verification figure is measured on: distinct one-minute
# games, the same files for each setup.
GAMES = [f"game-{n}.varrec" for n in range(1, 61)]


def each_at_once(paths, at_once, command):
    """`command` (a list ending before the file) on every file, `at_once`
    at a time: files a second."""
    queue, lock = list(paths), threading.Lock()

    def run():
        while True:
            with lock:
                if not queue:
                    return
                path = queue.pop()
            done = subprocess.run(command + [path], capture_output=True)
            if done.returncode != 0:
                raise SystemExit(f"{' '.join(command)} {path}: {done.stdout.decode()}{done.stderr.decode()}")

    start = time.perf_counter()
    threads = [threading.Thread(target=run) for _ in range(at_once)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return len(paths) / (time.perf_counter() - start)


def pending(db):
    """The uploads still waiting in a hall's database."""
    (count,), = hall_e2e.query(db, "SELECT COUNT(*) FROM submissions WHERE state = 'pending'")
    return int(count)


def drained(db, seconds=300):
    deadline = time.time() + seconds
    while pending(db) != 0:
        if time.time() > deadline:
            raise SystemExit("the workers did not verify every submission")
        time.sleep(0.02)


def queued_then_verified(db, recordings, workers, cluster):
    """Verified submissions a second: the uploads queued first by a hall
    that verifies nothing, then `workers` replays at a time on them (SQLite:
    the hall's own workers; PostgreSQL: worker processes, one job each)."""
    hall_e2e.CLUSTER = cluster
    try:
        running = []
        if cluster is None:
            # SQLite's queue is its serve's own: the uploads put in as an
            # upload's request stores them, then the hall started on them.
            hall_e2e.Hall(db).stop()
            with sqlite3.connect(db) as connection:
                connection.executemany(
                    "INSERT INTO submissions (name, sha256, recording, submitted, client, turn) VALUES "
                    "('Bench', ?, ?, '2026-12-17 12:00:00', '127.0.0.1', ?)",
                    [(hashlib.sha256(recordings[name]).digest(), recordings[name], n)
                     for n, name in enumerate(GAMES)])
            start = time.perf_counter()
            hall = hall_e2e.Hall(db, "--workers", str(workers))
        else:
            hall = hall_e2e.Hall(db, "--rate", "100000", "--workers", "0", "--wait", "0")
            for name in GAMES:
                status, _ = hall.submit(recordings[name], "Bench", follow=False)
                if status != 202:
                    raise SystemExit(f"upload of {name}: {status}")
            start = time.perf_counter()
            running = [subprocess.Popen([hall_e2e.HALL, "worker", "--db", db, "--jobs", "1"],
                                        stderr=subprocess.DEVNULL,
                                        env={"PATH": "/usr/bin:/bin", "TMPDIR": hall_e2e.WORK})
                       for _ in range(workers)]
        drained(db)
        elapsed = time.perf_counter() - start
        for p in running:
            p.terminate()
            p.wait()
        hall.stop()
        states = collections.Counter(state for (state,) in hall_e2e.query(db, "SELECT state FROM submissions"))
        if states["accepted"] != len(GAMES):
            raise SystemExit(f"not every submission was accepted: {states}")
        global ACCEPTED
        (ACCEPTED,), = hall_e2e.query(db, "SELECT MAX(verdict) FROM submissions")
        return len(GAMES) / elapsed
    finally:
        hall_e2e.CLUSTER = None


def verification(work, folder, recordings, cluster, rounds=3):
    """Each way of verifying beside the bare replay of the same files, in
    turn, `rounds` times; the medians."""
    paths = [os.path.join(folder, name) for name in GAMES]
    setups = {"bare 1": lambda r: each_at_once(paths, 1, [hall_e2e.VARSCRIPT, "--replay"]),
              "bare 2": lambda r: each_at_once(paths, 2, [hall_e2e.VARSCRIPT, "--replay"]),
              "verify": lambda r: each_at_once(paths, 1, [hall_e2e.HALL, "verify"])}
    for workers in (1, 2):
        setups[f"SQLite {workers}"] = lambda r, w=workers: queued_then_verified(
            os.path.join(work, f"rate-{w}-{r}.sqlite"), recordings, w, None)
        if cluster is not None:
            setups[f"PostgreSQL {workers}"] = lambda r, w=workers: queued_then_verified(
                cluster.create(f"rate_{w}_{r}"), recordings, w, cluster)
    rates = collections.defaultdict(list)
    loads = []
    for r in range(rounds):
        for what, measure in setups.items():
            rates[what].append(measure(r))
        loads.append(os.getloadavg()[0])
    rate = {what: statistics.median(values) for what, values in rates.items()}
    bare = rate["bare 1"]
    load = f"load average {statistics.median(loads):.1f} on {os.cpu_count()} cores"
    print(f"verification of {len(GAMES)} distinct one-minute games, the median of {rounds} rounds ({load}):")
    print(f"  varscript --replay one at a time (the bare replay): {bare:.1f} a second")
    print(f"  varscript --replay two at once: {rate['bare 2']:.1f} a second, {rate['bare 2'] / bare:.2f} times one")
    report("  varmix-hall verify one at a time, of the bare replay", rate["verify"] / bare, "", 0.9, "higher",
           f"{rate['verify']:.1f} a second; ")
    for database in ("SQLite", "PostgreSQL"):
        if f"{database} 1" not in rate:
            print(f"  {database}: not installed here, its figures left out")
            continue
        for workers in (1, 2):
            per_worker = rate[f"{database} {workers}"] / workers
            serve = "serve" if database == "SQLite" else "workers"
            report(f"  {database} {serve}, {workers} worker(s): per worker, of the bare replay", per_worker / bare,
                   "", 0.9, "higher", f"{rate[f'{database} {workers}']:.1f} a second, {per_worker:.1f} a worker; ")
            report(f"  {database} {serve}, {workers} worker(s): verified a second per worker, when quiet "
                   f"({load})", per_worker, "a second", 100, "higher")
        print(f"  {database}: 1 -> 2 workers {rate[f'{database} 2'] / rate[f'{database} 1']:.2f} times, "
              f"the bare replay's 1 -> 2 {rate['bare 2'] / bare:.2f} times")


def postgresql_board(cluster):
    """A million entries on PostgreSQL, made by SQL as the hall leaves them
    (each with its play, its submission's row and a name's key hash, and a
    64-byte recording): the board's pages at the top, 90,000 deep and at the
    end, by one reader and 64; the queries' plans; the bytes an entry."""
    url = cluster.create("board")
    hall_e2e.Hall(url, "--workers", "0").stop()
    start = time.perf_counter()
    digest = "sha256(convert_to('{} ' || n, 'UTF8'))"
    cluster.sql("board", "INSERT INTO entries (name, score, minutes, speed, played, sha256, run_key, length, "
                "verified_by, submitted, play) SELECT 'Player ' || n, (random() * 6000000)::bigint, "
                "1 + (random() * 14)::int, 1 + (random() * 14)::int, '2026-12-16 10:00:00', "
                f"{digest.format('sha')}, {digest.format('run')}, 64, '1.0', '2026-12-17 12:00:00', "
                f"{digest.format('play')} FROM generate_series(1, 1000000) AS n")
    cluster.sql("board", "INSERT INTO recordings (entry_id, bytes) SELECT id, decode(repeat('ab', 64), 'hex') "
                "FROM entries")
    cluster.sql("board", f"INSERT INTO submissions (name, state, verdict, duplicate_of, attempts, submitted, client, "
                f"turn, entry_id, hall_fault) SELECT '', 'accepted', '{ACCEPTED}', NULL, 1, NULL, '', NULL, id, "
                f"NULL FROM entries")
    names_stand_in("board", cluster)
    cluster.sql("board", "INSERT INTO board_counts SELECT minutes, speed, COUNT(*) FROM entries "
                "GROUP BY minutes, speed")
    cluster.sql("board", "INSERT INTO board_scores SELECT score >> 10, COUNT(*) FROM entries GROUP BY score >> 10")
    cluster.sql("board", "VACUUM ANALYZE")
    print(f"PostgreSQL: a million entries made in {time.perf_counter() - start:.0f} s")
    (deep,), = cluster.sql("board", "SELECT score || ',' || id FROM entries ORDER BY score DESC, id "
                                    "OFFSET 90000 LIMIT 1")
    (last,), = cluster.sql("board", "SELECT score || ',' || id FROM entries ORDER BY score DESC, id "
                                    "OFFSET 999950 LIMIT 1")
    hall = hall_e2e.Hall(url, "--workers", "0", "--connections", "1000")
    try:
        apis = ["/api/games", "/api/games?limit=100", "/api/games?minutes=3&speed=7", "/api/games?minutes=9",
                "/api/games?speed=2&offset=500", "/api/games?offset=5000", "/api/games?offset=10000",
                f"/api/games?after={deep}"]
        report("PostgreSQL: p99 of /api/games with 1,000,000 entries", p99_ms(hall, apis, 500), "ms", 20, "lower")
        entries = [f"/api/games/{random.randint(1, 1_000_000)}" for _ in range(50)]
        report("PostgreSQL: p99 of /api/games/ID (its rank) with 1,000,000 entries", p99_ms(hall, entries, 200), "ms",
               20, "lower")
        board_pages(hall, "PostgreSQL at 1,000,000: ", deep, last, 1_000_000)
    finally:
        hall.stop()
    # The hall's own queries (hall/pg_store.cpp).
    columns = "id, name, score, minutes, speed, played, sha256, length, verified_by, submitted"
    score, entry = deep.split(",")
    for what, sql in [
            ("the board", f"SELECT {columns} FROM entries WHERE id IN (SELECT id FROM entries WHERE "
                          "on_board = 1 ORDER BY score DESC, id LIMIT 50 OFFSET 5000) ORDER BY score DESC, id"),
            ("the board 90,000 deep by key", f"SELECT {columns} FROM entries WHERE id IN (SELECT id FROM "
                                             f"entries WHERE on_board = 1 AND score <= {score} AND "
                                             f"(score < {score} OR id > {entry}) "
                                             "ORDER BY score DESC, id LIMIT 50) ORDER BY score DESC, id"),
            ("minutes and speed", f"SELECT {columns} FROM entries WHERE id IN (SELECT id FROM entries WHERE "
                                  "on_board = 1 AND minutes = 3 AND speed = 7 ORDER BY score DESC, id LIMIT 50) "
                                  "ORDER BY score DESC, id"),
            ("an entry's rank", "SELECT (SELECT COALESCE(SUM(entries), 0) FROM board_scores WHERE band > "
                                "e.score >> 10) + (SELECT COUNT(*) FROM entries b WHERE b.on_board = 1 AND "
                                "b.score > e.score AND b.score < ((e.score >> 10) + 1) << 10) FROM entries e "
                                "WHERE id = 500000")]:
        plan = [line for (line,) in cluster.sql("board", "EXPLAIN (ANALYZE, COSTS OFF) " + sql)]
        print(f"PostgreSQL: the plan for {what}:\n    " + "\n    ".join(plan))
    sizes = dict(cluster.sql("board", "SELECT relname, pg_total_relation_size(oid) FROM pg_class WHERE relname IN "
                                      "('entries', 'recordings', 'removals', 'board_counts', 'board_scores', "
                                      "'submissions', 'names')"))
    bytes_per_entry("PostgreSQL", {name: int(size) for name, size in sizes.items()}, 1_000_000, 64)


# What an accepted upload's row keeps as its verdict: one of the real ones
# once the verification figures have been measured.
ACCEPTED = "the replay matches the recording to its end at 61.44 s: 307125 points in a 1-minute game at speed 15"


def names_stand_in(where, cluster=None):
    """A name's key hash for every entry, the worst case: one name each,
    held, in the hall's own names table as an upload leaves it (its
    skeleton here the lower-case name, which is what a plain name's is)."""
    fill = ("INSERT INTO names (skeleton, shown, key_hash, state, taken, since) SELECT lower(name), name, {hash}, "
            "'held', submitted, submitted FROM entries")
    if cluster is None:
        with sqlite3.connect(where) as connection:
            connection.executescript(fill.format(hash="lower(hex(randomblob(32)))") + ";")
        return
    cluster.sql(where, fill.format(hash="encode(sha256(convert_to('key ' || id, 'UTF8')), 'hex')"))


def bytes_per_entry(database, sizes, count, recording):
    """The database's bytes an entry beyond its recording, table by table."""
    total = sum(sizes.values()) / count - recording
    parts = ", ".join(f"{name} {size / count:.0f}" for name, size in sorted(sizes.items(), key=lambda i: -i[1])
                      if size / count >= 1)
    print(f"{database}: over {count:,} entries with {recording}-byte recordings, bytes an entry: {parts} "
          f"(names: a name and its key's hash, one a name)")
    report(f"{database}: database bytes an entry beyond its recording", total, "bytes", 1024, "lower")


def wrk(url, connections, seconds):
    """wrk's requests a second, 99th percentile (ms) and timeouts for `url`."""
    out = subprocess.run(["wrk", "-t2", f"-c{connections}", f"-d{seconds}s", "--latency", url],
                         capture_output=True, text=True, check=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    value, unit = re.search(r"\s99%\s+([\d.]+)(us|ms|s)\b", out).groups()
    p99 = float(value) * {"us": 0.001, "ms": 1, "s": 1000}[unit]
    timeouts = re.search(r"timeout (\d+)", out)
    bad = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    if bad:
        raise SystemExit(f"wrk {url}: {bad.group(1)} answers not 2xx")
    return rate, p99, int(timeouts.group(1)) if timeouts else 0


def kept_alive_ms(port, paths):
    """The time of each request made one after another on one connection."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    times = []
    for path in paths:
        start = time.perf_counter()
        connection.request("GET", path)
        response = connection.getresponse()
        response.read()
        times.append((time.perf_counter() - start) * 1000)
        if response.status != 200:
            raise SystemExit(f"GET {path}: {response.status}")
    connection.close()
    return times


def board_pages(hall, where, deep, last, count):
    """The board's first page, a page 90,000 deep and the last, asked by
    key, by one reader and by 64 at once (goal: p99 20 ms at 10^5 entries on
    SQLite, 50 ms at 10^6 on PostgreSQL)."""
    base = f"http://127.0.0.1:{hall.port}"
    goal = 20 if count <= 100_000 else 50
    for what, path in [("the first page", "/"), ("a page 90,000 deep", f"/?after={deep}"),
                       ("the last page", f"/?after={last}")]:
        report(f"{where}p99 of the board, {what}, one reader", p99_ms(hall, [path], 300), "ms", goal, "lower")
        rate, p99, timeouts = wrk(base + path, 64, 10)
        report(f"{where}p99 of the board, {what}, 64 readers", p99, "ms", goal, "lower",
               f"{rate:.0f} requests a second, {timeouts} timeouts; ")


def board_at_depth(work):
    """100,000 entries on SQLite: the board's pages at the top, 90,000 deep
    and at the end, asked by key, by one reader and by 64 at once; the same
    connection kept for several requests; wrk's load on the busiest
    addresses; the bytes an entry."""
    # The board's schema from the hall, the rows put in directly as the
    # hall leaves them: each with its play, a small recording of its own,
    # its submission's row and a name's key hash.
    board = os.path.join(work, "board.sqlite")
    hall_e2e.Hall(board).stop()
    count = 100_000

    def digest(label):
        return hashlib.sha256(label.encode()).digest()

    with sqlite3.connect(board) as connection:
        rows = ((f"Player {n}", random.randrange(0, 6_000_000), random.randint(1, 15), random.randint(1, 15),
                 "2026-12-16 10:00:00", digest(f"sha {n}"), digest(f"run {n}"), 64, "1.0", "2026-12-17 12:00:00",
                 digest(f"play {n}")) for n in range(count))
        connection.executemany(
            "INSERT INTO entries (name, score, minutes, speed, played, sha256, run_key, length, verified_by, "
            "submitted, play) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
        connection.execute("INSERT INTO recordings (entry_id, bytes) SELECT id, zeroblob(64) FROM entries")
        connection.execute("INSERT INTO submissions (name, state, verdict, duplicate_of, attempts, submitted, "
                           "client, turn, entry_id, hall_fault) SELECT '', 'accepted', ?, NULL, 1, NULL, '', "
                           "NULL, id, NULL FROM entries", (ACCEPTED,))
    names_stand_in(board)
    with sqlite3.connect(board) as connection:
        sizes = dict(connection.execute(
            "SELECT COALESCE(s.tbl_name, d.name), SUM(d.pgsize) FROM dbstat d LEFT JOIN sqlite_schema s "
            "ON s.name = d.name GROUP BY 1").fetchall())
        if sum(sizes.values()) > os.path.getsize(board):
            raise SystemExit("the pages counted are more than the file")

        def key_at(place):
            score, entry = connection.execute("SELECT score, id FROM entries ORDER BY score DESC, id LIMIT 1 "
                                              "OFFSET ?", (place - 1,)).fetchone()
            return f"{score},{entry}"

        deep, last = key_at(90_000), key_at(count - 50)
    bytes_per_entry("SQLite", sizes, count, 64)
    # wrk's connections all come from one address: room for them all.
    hall = hall_e2e.Hall(board, "--connections", "1000")
    base = f"http://127.0.0.1:{hall.port}"
    try:
        # A head and a body written apart, without TCP_NODELAY, cost each
        # request after the first the client's delayed acknowledgement (40
        # ms): the best of five tries, against the machine's other work.
        tries = [kept_alive_ms(hall.port, ["/", "/api/games", "/api/games/1"]) for _ in range(5)]
        print("/, /api/games, /api/games/1 on one kept-alive connection: "
              + "; ".join(", ".join(f"{t:.1f}" for t in times) for times in tries) + " ms")
        report("the slowest request after the first on a kept-alive connection (best of five)",
               min(max(times[1:]) for times in tries), "ms", 10, "lower")
        pages = ["/", "/?minutes=1", "/?minutes=5&speed=15", "/?offset=5000", f"/?after={deep}", f"/?after={last}"]
        apis = ["/api/games", "/api/games?limit=100", "/api/games?minutes=3&speed=7", f"/api/games?after={deep}",
                f"/api/games?after={last}"]
        report("p99 of / with 100,000 entries", p99_ms(hall, pages, 500), "ms", 50, "lower")
        report("p99 of /api/games with 100,000 entries", p99_ms(hall, apis, 500), "ms", 20, "lower")
        board_pages(hall, "SQLite at 100,000: ", deep, last, count)
        for path in ["/api/games", "/", "/api/games/1"]:
            for connections in (64, 256):
                rate, p99, timeouts = wrk(base + path, connections, 20)
                print(f"wrk -c{connections} {path}: {rate:.0f} requests a second, p99 {p99:.1f} ms, "
                      f"{timeouts} timeouts")
                if connections == 64:
                    report(f"p99 of {path} under 64 connections", p99, "ms", 20, "lower")
                else:
                    report(f"timeouts of {path} under 256 connections", timeouts, "", 0, "lower")
    finally:
        hall.stop()


def main():
    hall_e2e.use_build(sys.argv[1])
    if "--board" in sys.argv[2:]:
        # The board's figures alone.
        with tempfile.TemporaryDirectory(prefix="varmix-hall-bench-") as work:
            board_at_depth(work)
        print("the board: " + ("every goal met" if not missed else "missed: " + "; ".join(missed)))
        print(f"(load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores while measuring)")
        return 1 if missed else 0
    import pg_cluster
    with tempfile.TemporaryDirectory(prefix="varmix-hall-bench-") as work, contextlib.ExitStack() as stack:
        hall_e2e.WORK = work
        try:
            cluster = stack.enter_context(pg_cluster.Cluster())
        except SystemExit:
            print("PostgreSQL: not installed here, its figures left out")
            cluster = None
        folder = os.path.join(work, "rec")
        recordings, _ = hall_e2e.make_recordings(folder, 128)

        verification(work, folder, recordings, cluster)
        report("verifications of a 15-minute game", verifications_per_second(
            os.path.join(folder, "long.varrec"), 5), "a second", 2, "higher")
        # What every verification costs before any replay: two programs
        # started (the command and its sandboxed child) for a file refused
        # at its first bytes.
        junk = os.path.join(work, "junk.varrec")
        with open(junk, "wb") as f:
            f.write(b"not a recording")
        print(f"the fixed cost of a verification: "
              f"{1000 / verifications_per_second(junk, 3, accepted=False):.0f} ms (a file refused at once)")

        db = os.path.join(work, "hall.sqlite")
        # 32 clients from one address: room for them all.
        hall = hall_e2e.Hall(db, "--rate", "100000", "--connections", "64")
        names = [f"game-{n}.varrec" for n in range(1, 129)]
        queue = list(names)
        lock = threading.Lock()
        statuses = []

        def client():
            while True:
                with lock:
                    if not queue:
                        return
                    name = queue.pop()
                # Each game its own player's: uploads at once under one name
                # would wait for the first one's key.
                status, _ = hall.submit(recordings[name], name[:-7])
                with lock:
                    statuses.append(status)

        start = time.perf_counter()
        threads = [threading.Thread(target=client) for _ in range(32)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        elapsed = time.perf_counter() - start
        if statuses.count(201) != len(names):
            raise SystemExit(f"not every submission was accepted: {sorted(set(statuses))}")
        report("submissions from 32 clients at once", len(names) / elapsed, "a second", 10, "higher")
        hall.stop()

        board_at_depth(work)
        if cluster is not None:
            postgresql_board(cluster)

    print("hall of fame: " + ("every goal met" if not missed else "missed: " + "; ".join(missed)))
    print(f"(load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores while measuring)", flush=True)
    # Then the front under attack.
    front = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                         "hall_front_bench.py"), sys.argv[1]])
    return 1 if missed or front.returncode != 0 else 0


if __name__ == "__main__":
    sys.exit(main())
