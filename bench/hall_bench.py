#!/usr/bin/env python3
"""The hall of fame's benchmarks, against the real varmix-hall:
  - verifications a second on one core, of one-minute and 15-minute games
    (goals: 10 and 2 a second);
  - submissions a second from 32 clients at once, each recording distinct
    (goal: 10 a second);
  - the 99th percentile of the time to answer / and /api/games with 100,000
    entries on the board (goals: 50 ms and 20 ms); the board's first page,
    a page 90,000 deep and the last, asked by key, by one reader and by 64
    at once (goal: 20 ms); three requests on one kept-alive connection;
    wrk with 64 and 256 connections on /api/games, / and /api/games/1
    (goals: p99 under 20 ms at 64, no timeouts at 256);
  - the database's bytes per entry, beside the recording's own bytes (goal:
    at most 1 KB more than the recording);
  - on PostgreSQL (in a throwaway cluster; about four minutes more):
    verified submissions a second with 1, 2 and 4 workers and their ratio
    to one; the 99th percentile of /api/games with 1,000,000 entries (goal:
    20 ms), with the queries' plans; the database's bytes per entry.

    hall_bench.py BUILD_DIR [--board]   (--board: the board's figures alone)"""
import collections
import http.client
import os
import random
import re
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "hall"))
import hall_e2e  # noqa: E402

missed = []


def report(what, value, unit, goal, better):
    ok = value >= goal if better == "higher" else value <= goal
    print(f"{what}: {value:.1f} {unit} (goal: {'at least' if better == 'higher' else 'at most'} {goal} {unit})"
          + ("" if ok else "  MISSED"))
    if not ok:
        missed.append(what)


def verifications_per_second(path, seconds, accepted=True):
    """`varmix-hall verify` one after another, on core 0, for about `seconds`."""
    count, start = 0, time.perf_counter()
    while time.perf_counter() - start < seconds or count < 3:
        run = subprocess.run(["taskset", "-c", "0", hall_e2e.HALL, "verify", path], capture_output=True)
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


def drained(cluster, db, seconds=300):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if cluster.sql(db, "SELECT COUNT(*) FROM submissions WHERE state = 'pending'") == [["0"]]:
            return
        time.sleep(0.1)
    raise SystemExit("the workers did not verify every submission")


def workers_per_second(cluster, recordings, workers, round):
    """Verified submissions a second: uploads queued first, then `workers`
    worker processes (one replay at a time each) started on them."""
    db = f"workers{round}"
    url = cluster.create(db)
    hall = hall_e2e.Hall(url, "--rate", "100000", "--workers", "0", "--wait", "0")
    names = [f"game-{n}.varrec" for n in range(1, 97)]
    for name in names:
        status, _ = hall.submit(recordings[name], "Bench", follow=False)
        if status != 202:
            raise SystemExit(f"upload of {name}: {status}")
    start = time.perf_counter()
    running = [subprocess.Popen([hall_e2e.HALL, "worker", "--db", url, "--jobs", "1"], stderr=subprocess.DEVNULL,
                                env={"PATH": "/usr/bin:/bin", "TMPDIR": hall_e2e.WORK})
               for _ in range(workers)]
    drained(cluster, db)
    elapsed = time.perf_counter() - start
    for p in running:
        p.terminate()
        p.wait()
    hall.stop()
    states = collections.Counter(state for (state,) in cluster.sql(db, "SELECT state FROM submissions"))
    if states["accepted"] != len(names):
        raise SystemExit(f"not every submission was accepted: {states}")
    # A submission's row stays once verified, its recording moved to the
    # entry: what it costs beside the entry.
    row, = cluster.sql(db, "SELECT AVG(pg_column_size(s.*)) FROM submissions s")[0]
    return len(names) / elapsed, float(row)


def postgresql(recordings):
    import pg_cluster
    try:
        cluster = pg_cluster.Cluster()
    except SystemExit:
        print("PostgreSQL: not installed here, its figures left out")
        return
    with cluster:
        hall_e2e.CLUSTER = cluster
        # Each measured twice, in turn up and down, the better kept: the
        # machine's other work comes and goes.
        rates = collections.defaultdict(float)
        for round, workers in enumerate((1, 2, 4, 4, 2, 1)):
            rate, submission_row = workers_per_second(cluster, recordings, workers, round)
            rates[workers] = max(rates[workers], rate)
        # The replay is the limit: the same files replayed bare, one at a
        # time, in the same run.
        start = time.perf_counter()
        names = [f"game-{n}.varrec" for n in range(1, 97)]
        for name in names:
            subprocess.run([hall_e2e.VARSCRIPT, "--replay", os.path.join(hall_e2e.WORK, "rec", name)],
                           capture_output=True, check=True)
        bare = len(names) / (time.perf_counter() - start)
        print(f"PostgreSQL: varscript --replay of the same files one at a time: {bare:.1f} a second")
        for workers in (1, 2, 4):
            print(f"PostgreSQL: {rates[workers]:.1f} verified submissions a second with {workers} worker(s)"
                  + ("" if workers == 1 else f", {rates[workers] / rates[1]:.2f} times one")
                  + f", {rates[workers] / bare:.2f} of the bare replay's")
        print(f"PostgreSQL: on {os.cpu_count()} cores, so more than {os.cpu_count()} workers cannot go faster here")

        # A million entries, made by SQL rather than uploads, each with a
        # 64-byte recording; the counts the board keeps made again.
        url = cluster.create("board")
        hall_e2e.Hall(url, "--workers", "0").stop()
        start = time.perf_counter()
        cluster.sql("board", "INSERT INTO entries (name, score, minutes, speed, played, sha256, run_key, length, "
                    "verified_by, submitted) SELECT 'Player ' || n, (random() * 6000000)::bigint, "
                    "1 + (random() * 14)::int, 1 + (random() * 14)::int, '2026-12-16 10:00:00', "
                    "lpad(to_hex(n), 64, '0'), 'run' || lpad(to_hex(n), 61, '0'), 64, '1.0', "
                    "'2026-12-17 12:00:00' FROM generate_series(1, 1000000) AS n")
        cluster.sql("board", "INSERT INTO recordings (entry_id, bytes) SELECT id, decode(repeat('ab', 64), 'hex') "
                    "FROM entries")
        cluster.sql("board", "INSERT INTO board_counts SELECT minutes, speed, COUNT(*) FROM entries "
                    "GROUP BY minutes, speed")
        cluster.sql("board", "INSERT INTO board_scores SELECT score >> 10, COUNT(*) FROM entries GROUP BY score >> 10")
        cluster.sql("board", "VACUUM ANALYZE")
        print(f"PostgreSQL: a million entries made in {time.perf_counter() - start:.0f} s")
        (deep,), = cluster.sql("board", "SELECT score || ',' || id FROM entries ORDER BY score DESC, id "
                                        "OFFSET 900000 LIMIT 1")
        hall = hall_e2e.Hall(url, "--workers", "0")
        apis = ["/api/games", "/api/games?limit=100", "/api/games?minutes=3&speed=7", "/api/games?minutes=9",
                "/api/games?speed=2&offset=500", "/api/games?offset=5000", "/api/games?offset=10000",
                f"/api/games?after={deep}"]
        report("PostgreSQL: p99 of /api/games with 1,000,000 entries", p99_ms(hall, apis, 500), "ms", 20, "lower")
        entries = [f"/api/games/{random.randint(1, 1_000_000)}" for _ in range(50)]
        report("PostgreSQL: p99 of /api/games/ID (its rank) with 1,000,000 entries", p99_ms(hall, entries, 200), "ms",
               20, "lower")
        hall.stop()
        # The hall's own queries (hall/pg_store.cpp).
        columns = "id, name, score, minutes, speed, played, sha256, length, verified_by, submitted"
        for what, sql in [
                ("the board", f"SELECT {columns} FROM entries WHERE id IN (SELECT id FROM entries WHERE "
                              "on_board = 1 ORDER BY score DESC, id LIMIT 50 OFFSET 5000) ORDER BY score DESC, id"),
                ("the board 900,000 deep by key", f"SELECT {columns} FROM entries WHERE id IN (SELECT id FROM "
                                                  f"entries WHERE on_board = 1 AND score <= {deep.split(',')[0]} AND "
                                                  f"(score < {deep.split(',')[0]} OR id > {deep.split(',')[1]}) "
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
        tables, = cluster.sql("board", "SELECT SUM(pg_total_relation_size(t)) FROM unnest(ARRAY['entries', "
                              "'recordings', 'removals', 'board_counts', 'submissions']::regclass[]) AS t")[0]
        per_entry = int(tables) / 1e6
        print(f"PostgreSQL: {per_entry:.0f} bytes an entry with a 64-byte recording (tables and indexes over "
              f"1,000,000 entries), and about {submission_row + 28:.0f} more for its submission's row")
        report("PostgreSQL: database bytes beyond the recording", per_entry - 64 + submission_row + 28,
               "bytes an entry", 1024, "lower")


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


def board_at_depth(work):
    """100,000 entries on SQLite: the board's pages at the top, 90,000 deep
    and at the end, asked by key, by one reader and by 64 at once; the same
    connection kept for several requests; and wrk's load on the busiest
    addresses."""
    # The board's schema from the hall, the rows put in directly, each with
    # a small recording of its own.
    board = os.path.join(work, "board.sqlite")
    hall_e2e.Hall(board).stop()
    with sqlite3.connect(board) as connection:
        rows = ((f"Player {n}", random.randrange(0, 6_000_000), random.randint(1, 15), random.randint(1, 15),
                 "2026-12-16 10:00:00", f"{n:064x}", f"run{n:061x}", 64, "1.0", "2026-12-17 12:00:00")
                for n in range(100_000))
        connection.executemany(
            "INSERT INTO entries (name, score, minutes, speed, played, sha256, run_key, length, verified_by, "
            "submitted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
        connection.execute("INSERT INTO recordings (entry_id, bytes) SELECT id, zeroblob(64) FROM entries")

        def key_at(place):
            score, entry = connection.execute("SELECT score, id FROM entries ORDER BY score DESC, id LIMIT 1 "
                                              "OFFSET ?", (place - 1,)).fetchone()
            return f"{score},{entry}"

        deep, last = key_at(90_000), key_at(100_000 - 50)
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
        for what, path in [("the first page", "/"), ("a page 90,000 deep", f"/?after={deep}"),
                           ("the last page", f"/?after={last}")]:
            report(f"p99 of the board's {what}, one reader", p99_ms(hall, [path], 300), "ms", 20, "lower")
            rate, p99, timeouts = wrk(base + path, 64, 10)
            print(f"the board's {what}, 64 readers: {rate:.0f} requests a second, {timeouts} timeouts")
            report(f"p99 of the board's {what}, 64 readers", p99, "ms", 20, "lower")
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
        return
    with tempfile.TemporaryDirectory(prefix="varmix-hall-bench-") as work:
        folder = os.path.join(work, "rec")
        recordings, _ = hall_e2e.make_recordings(folder, 128)

        report("verifications of a one-minute game", verifications_per_second(
            os.path.join(folder, "game-1.varrec"), 5), "a second", 10, "higher")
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
        hall = hall_e2e.Hall(db, "--rate", "100000")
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

        with sqlite3.connect(db) as connection:
            connection.execute("PRAGMA wal_checkpoint(TRUNCATE)")
            recorded = connection.execute("SELECT SUM(length) FROM entries").fetchone()[0]
        per_entry = os.path.getsize(db) / len(names)
        print(f"the database: {per_entry:.0f} bytes an entry, of which {recorded / len(names):.0f} the recording")
        report("database bytes beyond the recording", per_entry - recorded / len(names), "bytes an entry", 1024,
               "lower")

        board_at_depth(work)

        hall_e2e.WORK = work
        postgresql(recordings)

    print("hall of fame: " + ("every goal met" if not missed else "missed: " + "; ".join(missed)))
    print(f"(load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores while measuring)")


if __name__ == "__main__":
    main()
