#!/usr/bin/env python3
"""The hall of fame's benchmarks, against the real varmix-hall:
  - verifications a second on one core, of one-minute and 15-minute games
    (goals: 10 and 2 a second);
  - submissions a second from 32 clients at once, each recording distinct
    (goal: 10 a second);
  - the 99th percentile of the time to answer / and /api/games with 100,000
    entries on the board (goals: 50 ms and 20 ms);
  - the database's bytes per entry, beside the recording's own bytes (goal:
    at most 1 KB more than the recording).

    hall_bench.py BUILD_DIR"""
import os
import random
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


def main():
    hall_e2e.use_build(sys.argv[1])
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
                status, _ = hall.submit(recordings[name], "Bench")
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

        # 100,000 entries: the board's schema from the hall, the rows put in
        # directly, each with a small recording of its own.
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
        hall = hall_e2e.Hall(board)
        pages = ["/", "/?offset=50", "/?minutes=1", "/?minutes=5&speed=15", "/?offset=5000"]
        apis = ["/api/games", "/api/games?limit=100", "/api/games?minutes=3&speed=7", "/api/games?offset=90000"]
        report("p99 of / with 100,000 entries", p99_ms(hall, pages, 500), "ms", 50, "lower")
        report("p99 of /api/games with 100,000 entries", p99_ms(hall, apis, 500), "ms", 20, "lower")
        hall.stop()

    print("hall of fame: " + ("every goal met" if not missed else "missed: " + "; ".join(missed)))
    print(f"(load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores while measuring)")


if __name__ == "__main__":
    main()
