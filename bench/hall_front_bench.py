#!/usr/bin/env python3
"""The hall's front under attack, against the real varmix-hall on 127.0.0.1,
with the honest client on 127.0.0.2 (another address, as a stranger's
budget spares it):
  - a plain GET /api/games made each second while slowhttptest runs each of
    its four modes (slow headers, slow body on POST /api/games, slow read of
    a recording, range attack) with 300 connections at 200 a second, and
    while 200 clients trickle a byte a second: the slowest answer (goal:
    under a second);
  - the server's resident memory after floods of overlapping ranges and of
    tiny header fields (goal: under 64 MB);
  - an honest upload's answer while 30 uploads from one address are
    verified (goal: within 10 s);
  - verified one-minute games a second on SQLite with 1 and 2 workers,
    beside `varscript --replay` of the same 60 files one at a time in the
    same run (the replay is the limit: the goal is 80 % of it).

    hall_front_bench.py BUILD_DIR"""
import os
import shutil
import sqlite3
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "hall"))
import hall_e2e  # noqa: E402

missed = []


def report(what, value, unit, goal, better="lower"):
    ok = value >= goal if better == "higher" else value <= goal
    print(f"{what}: {value:.2f} {unit} (goal: {'at least' if better == 'higher' else 'under'} {goal} {unit})"
          + ("" if ok else "  MISSED"), flush=True)
    if not ok:
        missed.append(what)


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


class Prober:
    """A plain request from 127.0.0.2 each second; the slowest answer."""

    def __init__(self, hall, path="/api/games"):
        self.hall, self.path, self.times, self.failures = hall, path, [], []
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def run(self):
        while not self.done.wait(1):
            start = time.perf_counter()
            try:
                status, _, _ = self.hall.request("GET", self.path, timeout=10, source="127.0.0.2")
                if status != 200:
                    self.failures.append(status)
            except OSError as error:
                self.failures.append(repr(error))
            self.times.append(time.perf_counter() - start)

    def stop(self):
        self.done.set()
        self.thread.join()
        return max(self.times) if self.times else float("inf")


def slowhttptest(hall, mode, url, extra):
    prober = Prober(hall)
    run = subprocess.run(["slowhttptest", mode, "-c", "300", "-r", "200", "-l", "20", "-i", "2", "-p", "3",
                          "-u", url, *extra], capture_output=True, text=True)
    slowest = prober.stop()
    said = [line.strip() for line in run.stdout.splitlines() if "service available" in line.lower()]
    report(f"slowest honest answer during slowhttptest {mode}", slowest, "s", 1.0)
    if prober.failures:
        print(f"  failed probes: {prober.failures}")
    print(f"  slowhttptest said: {said[-1] if said else run.stdout.strip().splitlines()[-1:]}")


def bare_replays_per_second(folder, names):
    start = time.perf_counter()
    for name in names:
        subprocess.run([hall_e2e.VARSCRIPT, "--replay", os.path.join(folder, name)], capture_output=True, check=True)
    return len(names) / (time.perf_counter() - start)


def verified_per_second(work, recordings, names, workers, round):
    """Uploads answered 202 at once (--wait 0), then the time until the
    hall's workers have verified them all."""
    db = os.path.join(work, f"rate{round}.sqlite")
    hall = hall_e2e.Hall(db, "--rate", "100000", "--workers", str(workers), "--wait", "0")
    try:
        start = time.perf_counter()
        for name in names:
            hall.submit(recordings[name], "Rate", follow=False)
        while True:
            with sqlite3.connect(db, timeout=10) as connection:
                pending, = connection.execute("SELECT COUNT(*) FROM submissions WHERE state = 'pending'").fetchone()
            if pending == 0:
                break
            time.sleep(0.05)
        return len(names) / (time.perf_counter() - start)
    finally:
        hall.stop()


def main():
    hall_e2e.use_build(sys.argv[1])
    if shutil.which("slowhttptest") is None or shutil.which("wrk") is None:
        raise SystemExit("the front's benchmark needs slowhttptest and wrk: scripts/install-deps --bench")
    with tempfile.TemporaryDirectory(prefix="varmix-front-bench-") as work:
        hall_e2e.WORK = work
        recordings, _ = hall_e2e.make_recordings(os.path.join(work, "rec"), 32)
        hall = hall_e2e.Hall(os.path.join(work, "hall.sqlite"), "--rate", "100000")
        try:
            status, answer = hall.submit(recordings["game-1.varrec"], "Bench")
            if status != 201:
                raise SystemExit(f"the first game was not accepted: {status} {answer}")
            base = f"http://127.0.0.1:{hall.port}"
            recording = f"{base}/api/games/{answer['id']}/recording"
            slowhttptest(hall, "-H", base + "/", [])
            slowhttptest(hall, "-B", base + "/api/games?name=Slow", ["-s", "8192"])
            slowhttptest(hall, "-X", recording, ["-k", "3", "-n", "1", "-w", "10", "-y", "20", "-z", "32"])
            slowhttptest(hall, "-R", recording, ["-a", "10", "-b", "3000"])

            # 200 clients trickling their heads a byte a second.
            slow = [socket.create_connection(("127.0.0.1", hall.port)) for _ in range(200)]
            for s in slow:
                s.sendall(b"GET / HTTP/1.1\r\nX-Slow: ")
            prober = Prober(hall)
            for _ in range(10):
                for s in slow:
                    try:
                        s.sendall(b"a")
                    except OSError:
                        pass
                time.sleep(1)
            report("slowest honest answer with 200 clients trickling", prober.stop(), "s", 1.0)
            for s in slow:
                s.close()

            before = rss_mb(hall.process.pid)
            ranges = "bytes=" + ",".join(["0-"] * 1100)
            subprocess.run(["wrk", "-t2", "-c64", "-d10s", "-H", f"Range: {ranges}", recording], capture_output=True)
            flood = b"GET / HTTP/1.1\r\nHost: h\r\n" + b"a:b\r\n" * 1_000_000 + b"\r\n"
            for _ in range(4):
                try:
                    s = socket.create_connection(("127.0.0.1", hall.port))
                    s.sendall(flood)
                    s.recv(1000)
                    s.close()
                except OSError:
                    pass
            report(f"the server's memory after the range and header floods (from {before:.0f} MB)",
                   rss_mb(hall.process.pid), "MB", 64)

            # Thirty uploads at once from one address, then an honest one
            # from another: the workers take them in turns across addresses.
            flood = [threading.Thread(target=hall.request, args=(
                "POST", f"/api/games?name=Flood-{n}", recordings[f"game-{n}.varrec"]), kwargs={"timeout": 120})
                for n in range(2, 32)]
            for t in flood:
                t.start()
            time.sleep(0.5)
            start = time.perf_counter()
            status, _, _ = hall.request("POST", "/api/games?name=Honest", recordings["long.varrec"], timeout=60,
                                        source="127.0.0.2")
            report(f"an honest upload's answer ({status}) while 30 from one address are verified",
                   time.perf_counter() - start, "s", 10)
            for t in flood:
                t.join()
        finally:
            hall.stop()

        # Each hall a database of its own, so no upload is a repeat.
        names = [f"game-{n}.varrec" for n in range(1, 33)]
        folder = os.path.join(work, "rec")
        bare = max(bare_replays_per_second(folder, names) for _ in range(2))
        print(f"varscript --replay of one-minute games one at a time: {bare:.1f} a second", flush=True)
        for round, workers in enumerate((1, 2)):
            rate = verified_per_second(work, recordings, names, workers, round)
            print(f"verified on SQLite with {workers} worker(s): {rate:.1f} a second", flush=True)
            report(f"verified with {workers} worker(s) as a share of one bare replay at a time", rate / bare,
                   "times", 0.8, "higher")
    print("the hall's front: " + ("every goal met" if not missed else "missed: " + "; ".join(missed)))
    print(f"(load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores while measuring)")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
