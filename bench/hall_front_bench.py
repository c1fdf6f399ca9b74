#!/usr/bin/env python3
"""The hall's front under attack, against the real varmix-hall on 127.0.0.1,
with the honest client on 127.0.0.2 (another address, as a stranger's
budget spares it):
  - a plain GET /api/games made each second while slowhttptest runs each of
    its four modes (slow headers, slow body on POST /api/games, slow read of
    a recording, range attack) with 300 connections at 200 a second, and
    while 200 clients (from 200 addresses, 127.0.1.x) trickle a byte a
    second: the slowest answer (goal: under a second);
  - the server's resident memory after floods of overlapping ranges and of
    tiny header fields (goal: under 64 MB);
  - the same while 64 connections each send one header line every 2 s and
    connect again when dropped;
  - an honest upload's answer from 127.0.0.2 while 30 costly recordings
    from one address are verified (goal: within 10 s): each the 15-minute
    game's entries seven times over, inside the reader's bounds (under 4
    million entries, under 3 hours), refused only at the replay's end of
    the first game, after reading all of it.
  (Verified games a second beside the bare replay: hall_bench.py.)

    hall_front_bench.py BUILD_DIR"""
import hashlib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "hall"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "record"))
import hall_costly  # noqa: E402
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


def header_lines_held(hall, connections=64, seconds=40):
    """`connections` sockets each sending one header line every 2 s, and
    connecting again when dropped, for `seconds`; the prober's slowest."""
    done = threading.Event()

    def hold():
        while not done.is_set():
            try:
                with socket.create_connection(("127.0.0.1", hall.port), timeout=5) as s:
                    s.sendall(b"GET / HTTP/1.1\r\nHost: h\r\n")
                    line = 0
                    while not done.wait(2):
                        s.sendall(b"X-Line-%d: a\r\n" % line)
                        line += 1
            except OSError:
                time.sleep(0.05)

    holders = [threading.Thread(target=hold) for _ in range(connections)]
    for t in holders:
        t.start()
    time.sleep(1)
    prober = Prober(hall)
    time.sleep(seconds)
    slowest = prober.stop()
    done.set()
    for t in holders:
        t.join()
    if prober.failures:
        print(f"  failed probes: {prober.failures}")
    return slowest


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

            # 200 clients trickling their heads a byte a second, each from
            # an address of its own (from one, the per-address budget would
            # turn most away at once).
            slow = [socket.create_connection(("127.0.0.1", hall.port), source_address=(f"127.0.1.{n + 1}", 0))
                    for n in range(200)]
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
            report("slowest honest answer with 64 connections sending a header line every 2 s",
                   header_lines_held(hall), "s", 1.0)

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

            # Thirty costly uploads at once from one address, then an honest
            # one from another: the workers take them in turns across
            # addresses.
            header, entries = hall_costly.read(os.path.join(work, "rec", "long.varrec"))
            costly = hall_costly.write(header, hall_costly.repeated(entries, 7))
            path = os.path.join(work, "costly.varrec")
            with open(path, "wb") as f:
                f.write(costly)
            start = time.perf_counter()
            said = subprocess.run([hall_e2e.HALL, "verify", path], capture_output=True, text=True).stdout
            print(f"a costly recording ({len(costly)} bytes): `verify` {time.perf_counter() - start:.2f} s, "
                  f"{said.strip()[:80]}...", flush=True)
            # Thirty distinct files of the same entries, compressed each
            # its own way: the same bytes again would wait for the first's
            # verdict rather than be replayed.
            inflated = zlib.decompress(costly[len(hall_costly.SIGNATURE):])
            distinct = {}
            for level in range(1, 10):
                for memory in range(1, 10):
                    packer = zlib.compressobj(level, zlib.DEFLATED, 15, memory)
                    data = hall_costly.SIGNATURE + packer.compress(inflated) + packer.flush()
                    distinct.setdefault(hashlib.sha256(data).digest(), data)
            forged = list(distinct.values())[:30]
            if len(forged) < 30:
                raise SystemExit(f"only {len(forged)} distinct costly recordings")
            flood = [threading.Thread(target=hall.request, args=("POST", f"/api/games?name=Flood{n}", data),
                                      kwargs={"timeout": 120}) for n, data in enumerate(forged)]
            for t in flood:
                t.start()
            time.sleep(0.5)
            start = time.perf_counter()
            status, _, _ = hall.request("POST", "/api/games?name=Honest", recordings["game-2.varrec"], timeout=60,
                                        source="127.0.0.2")
            report(f"an honest upload's answer ({status}) while 30 costly ones from one address are verified",
                   time.perf_counter() - start, "s", 10)
            for t in flood:
                t.join()
        finally:
            hall.stop()

    print("the hall's front: " + ("every goal met" if not missed else "missed: " + "; ".join(missed)))
    print(f"(load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores while measuring)")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
