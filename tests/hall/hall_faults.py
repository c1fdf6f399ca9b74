#!/usr/bin/env python3
"""The hall on PostgreSQL through its faults: several varmix-hall serve and
worker processes on one database in a throwaway cluster (pg_cluster.py),
killed or cut off from their database while uploads arrive.

    hall_faults.py BUILD_DIR CASE

CASE is one of:
  worker-kill  a worker SIGKILLed while it replays: another verifies the
               submission once its lease runs out, and it is stored once;
  serve-kill   one of two servers SIGKILLed during uploads: no half entry,
               the other goes on;
  restart      PostgreSQL stopped and started during a burst: 503 for the
               uploads that come while it is down, 202 for those stored
               before, nothing answered 201 or 202 lost or doubled;
  scale        200 uploads from 32 clients across two servers and two
               workers: each verified once, ranks consistent with scores;
  notices      a worker whose next look at the queue is a minute away is
               woken by an upload, and the server by its verdict: 201 long
               before the server's wait runs out, and so again once both
               lost their listening connections."""
import collections
import http.client
import hashlib
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

import hall_e2e
import pg_cluster
from hall_e2e import Hall, check, make_recordings, query

failures = hall_e2e.failures


class Worker:
    """A varmix-hall worker on the database `db`, its log kept."""

    def __init__(self, db, jobs=1, lease=2, *extra):
        self.log = []
        self.process = subprocess.Popen(
            [hall_e2e.HALL, "worker", "--db", db, "--jobs", str(jobs), "--lease", str(lease), *extra],
            stderr=subprocess.PIPE, text=True, env={"PATH": "/usr/bin:/bin", "TMPDIR": hall_e2e.WORK})
        self.reader = threading.Thread(target=self._keep_log, daemon=True)
        self.reader.start()

    def _keep_log(self):
        for line in self.process.stderr:
            self.log.append(line)

    def verified(self, sha):
        return sum(1 for line in self.log if f"verified {sha} " in line)

    def replaying(self):
        """True while a replay child of this worker runs."""
        return hall_e2e.has_children(self.process.pid)

    def stop(self, sig=signal.SIGTERM):
        self.process.send_signal(sig)
        status = self.process.wait(timeout=30)
        self.reader.join(timeout=5)
        return status


def drained(db, seconds=60):
    """Waits until no submission is pending; false when some still are."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        if query(db, "SELECT COUNT(*) FROM submissions WHERE state = 'pending'") == [("0",)]:
            return True
        time.sleep(0.2)
    return False


def board_consistent(hall, scores_by_sha):
    """The whole board, page by page: ranks 1..n, best score first, each
    entry's own rank its place, and each score the one its recording gives."""
    games, offset = [], 0
    while True:
        status, listing = hall.get_json(f"/api/games?limit=100&offset={offset}")
        check(status == 200, f"the board answers: {status}")
        games += listing["games"]
        if len(listing["games"]) < 100:
            break
        offset += 100
    check([g["rank"] for g in games] == list(range(1, len(games) + 1)), "ranks 1 to n, each once")
    check([g["score"] for g in games] == sorted((g["score"] for g in games), reverse=True), "ranked by score")
    for g in games:
        check(scores_by_sha.get(g["sha256"]) == g["score"], f"entry {g['id']} has its recording's score")
    for g in games[:: max(1, len(games) // 10)]:
        status, entry = hall.get_json(f"/api/games/{g['id']}")
        check(entry.get("rank") == g["rank"], f"entry {g['id']} has the rank of its place")
    return games


def whole_entries(db):
    for entry_id, sha, length, data in hall_e2e.stored_entries(db):
        check(data is not None and len(data) == length and hashlib.sha256(data).hexdigest() == sha,
              f"entry {entry_id} is whole")


def stored_once(db, rec, names):
    """Once the queue drains, each of `names` is one whole entry."""
    check(drained(db), "the queue drains")
    whole_entries(db)
    rows = query(db, "SELECT sha256, COUNT(*) FROM entries GROUP BY sha256")
    check(all(count == "1" for _, count in rows), "no entry doubled")
    stored = {sha for sha, _ in rows}
    for name in names:
        check(hashlib.sha256(rec[name]).hexdigest() in stored, f"{name} is on the board")


def sha_scores(rec, scores):
    return {hashlib.sha256(rec[name]).hexdigest(): score for name, score in scores.items()}


def case_worker_kill(cluster, work):
    rec, scores = make_recordings(os.path.join(work, "rec"), 1)
    db = cluster.create("hall")
    # The database lets anyone in here, so a password in a connection string
    # is taken and unused: it must not be shown.
    secret = "not-shown-secret"
    with_password = db.replace("postgres@", f"postgres:{secret}@", 1)
    hall = Hall(with_password, "--workers", "0", "--wait", "0")
    first = Worker(db)
    second = None
    try:
        status, answer = hall.submit(rec["long.varrec"], "Long", follow=False)
        check(status == 202 and answer.get("poll") == f"/api/submissions/{answer.get('id')}",
              f"queued at once: {status} {answer}")
        deadline = time.time() + 30
        while not first.replaying() and time.time() < deadline:
            time.sleep(0.002)
        check(first.replaying(), "the first worker replays it")
        first.stop(signal.SIGKILL)
        sha = hashlib.sha256(rec["long.varrec"]).hexdigest()
        check(first.verified(sha) == 0, "killed before its verdict")
        status, polled = hall.get_json(answer["poll"])
        check(status == 200 and polled["state"] == "pending", f"still pending: {polled}")
        second = Worker(with_password)
        check(drained(db), "the second worker verifies it once the lease runs out")
        status, polled = hall.get_json(answer["poll"])
        check(polled.get("state") == "accepted" and polled.get("rank") == 1, f"accepted: {polled}")
        check(second.verified(sha) == 1, "verified once, by the second worker")
        check(query(db, "SELECT attempts FROM submissions") == [("2",)], "taken twice")
        check(query(db, "SELECT COUNT(*) FROM entries") == [("1",)], "stored once")
        whole_entries(db)
        shown = "".join(hall.log + second.log)
        check(secret not in shown, "the password is not shown: " + shown)
    finally:
        hall.stop()
        if second:
            second.stop()


def burst(halls, rec, names, clients, on_answer=None):
    """Uploads `names` from `clients` threads, spread over `halls`; each
    answer (after polling a 202) by name, or the error that stopped it."""
    answers = {}
    queue = collections.deque(names)
    lock = threading.Lock()

    def client(n):
        while True:
            with lock:
                if not queue:
                    return
                name = queue.popleft()
            # A server that does not answer is left for the next, as a
            # balancer in front of them would.
            for tried in range(len(halls)):
                try:
                    answer = halls[(n + tried) % len(halls)].submit(rec[name], name[:-7])
                    break
                except (OSError, http.client.HTTPException, ValueError) as error:
                    answer = (None, repr(error))
            with lock:
                answers[name] = answer
            if on_answer:
                on_answer(name, answer)

    threads = [threading.Thread(target=client, args=(n,)) for n in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return answers


def case_serve_kill(cluster, work):
    rec, scores = make_recordings(os.path.join(work, "rec"), 40)
    db = cluster.create("hall")
    doomed = Hall(db, "--rate", "100000", "--workers", "0")
    survivor = Hall(db, "--rate", "100000", "--workers", "0")
    worker = Worker(db, jobs=2)
    try:
        names = [f"game-{n}.varrec" for n in range(1, 41)]
        killed = threading.Event()

        def kill_after_some(name, answer):
            if not killed.is_set() and answer[0] in (201, 202):
                killed.set()
                doomed.process.kill()

        answers = burst([doomed, survivor], rec, names, 8, kill_after_some)
        check(killed.is_set(), "a server was killed during the uploads")
        print("answers:", collections.Counter(status for status, _ in answers.values()))
        # An upload the killed server had stored but not answered comes
        # back from the other as a duplicate or as being verified.
        check(all(status in (201, 409) for status, _ in answers.values()),
              f"the other server answered every upload: {collections.Counter(s for s, _ in answers.values())}")
        stored_once(db, rec, names)
        check(query(db, "SELECT COUNT(*) FROM submissions WHERE recording IS NOT NULL") == [("0",)],
              "no recording left waiting")
        board_consistent(survivor, sha_scores(rec, scores))
    finally:
        survivor.stop()
        worker.stop()


def case_restart(cluster, work):
    rec, scores = make_recordings(os.path.join(work, "rec"), 64)
    db = cluster.create("hall")
    # An upload stored, waiting for a verdict (no worker runs yet), when the
    # database stops: answered 202 with its poll, never 503.
    idle = Hall(db, "--workers", "0", "--wait", "30")
    waited = {}
    waiting = threading.Thread(target=lambda: waited.update(answer=idle.submit(rec["game-64.varrec"], "Waiting",
                                                                                follow=False)))
    waiting.start()
    deadline = time.time() + 20
    while query(db, "SELECT COUNT(*) FROM submissions WHERE name = 'Waiting'") != [("1",)] and time.time() < deadline:
        time.sleep(0.05)
    cluster.stop()
    waiting.join()
    status, stored = waited["answer"]
    check(status == 202 and stored.get("poll") == f"/api/submissions/{stored.get('id')}",
          f"stored, then the database stopped: {status} {stored}")
    cluster.start()
    idle.stop()
    hall = Hall(db, "--rate", "100000", "--workers", "2", "--lease", "3")
    late = None
    try:
        names = [f"game-{n}.varrec" for n in range(1, 61)]
        statuses = collections.defaultdict(list)
        lock = threading.Lock()
        queue = collections.deque(names)
        down = threading.Event()
        # The clients hold back while the database is being stopped, so that
        # a fast machine does not take the whole burst before it stops.
        sending = threading.Event()
        sending.set()

        # Each client sends its uploads one after another, sending one again
        # after a 503 until the hall takes it.
        def client():
            while True:
                sending.wait()
                with lock:
                    if not queue:
                        return
                    name = queue.popleft()
                for _ in range(200):
                    try:
                        status, _ = hall.submit(rec[name], name[:-7])
                    except (OSError, http.client.HTTPException, ValueError):
                        status = None
                    with lock:
                        statuses[name].append((status, down.is_set()))
                    if status != 503:
                        break
                    time.sleep(0.1)

        threads = [threading.Thread(target=client) for _ in range(8)]
        for t in threads:
            t.start()
        # The database stops once a sixth of the burst has been answered; the
        # uploads then on their way wait for their verdicts through the outage.
        deadline = time.time() + 60
        while time.time() < deadline:
            with lock:
                if len(statuses) >= 10:
                    break
            time.sleep(0.01)
        sending.clear()
        with lock:
            taken_before = set(statuses)
        down.set()
        cluster.stop()
        sending.set()
        # Uploads that come while it is down cannot be stored: 503. Those
        # stored before, waiting for their verdicts, are answered 202 with
        # their poll instead, which the clients follow.
        probes = [f"game-{n}.varrec" for n in range(61, 64)]
        for name in probes:
            status, answer = hall.submit(rec[name], "Probe", follow=False)
            check(status == 503 and "cannot be reached" in answer.get("error", ""),
                  f"{name} while the database is down: {status} {answer}")
        # A worker that starts while the database is down waits for it.
        late = Worker(db, lease=3)
        time.sleep(2)
        cluster.start()
        down.clear()
        for t in threads:
            t.join()
        answered = {n: s[-1][0] for n, s in statuses.items()}
        print("answers while the database was down:", collections.Counter(st for s in statuses.values()
                                                                          for st, was_down in s if was_down))
        check(len(answered) > len(taken_before), f"the burst went on past the outage: {len(taken_before)} taken before")
        print("last answers:", collections.Counter(answered.values()))
        check(query(db, "SELECT COUNT(*) FROM submissions WHERE name = 'Probe'") == [("0",)],
              "nothing stored of the uploads answered 503")
        check(drained(db), "the queue drains")
        status, polled = hall.get_json(f"/api/submissions/{stored.get('id')}")
        check(polled.get("state") == "accepted", f"the upload answered 202 is verified: {polled}")
        check(all(status in (201, 409) for status in answered.values()),
              f"every upload taken in the end: {collections.Counter(answered.values())}")
        stored_once(db, rec, names)
        games = board_consistent(hall, sha_scores(rec, scores))
        check(len(games) == len(names) + 1, f"{len(games)} entries for {len(names)} games and the one that waited")
        check(any("waiting: cannot reach" in line for line in late.log), "the late worker waited")
        # It looks for its database every 2 s: give it a few looks.
        deadline = time.time() + 20
        while not any(line.startswith("varmix-hall: verifying with") for line in late.log) and time.time() < deadline:
            time.sleep(0.1)
        check(any(line.startswith("varmix-hall: verifying with") for line in late.log), "then it started")
    finally:
        hall.stop()
        if late:
            check(late.stop() == 0, "the late worker stops on SIGTERM")


def case_scale(cluster, work):
    count = 200
    rec, scores = make_recordings(os.path.join(work, "rec"), count)
    db = cluster.create("hall")
    halls = [Hall(db, "--rate", "100000", "--workers", "0") for _ in range(2)]
    workers = [Worker(db, jobs=1, lease=30) for _ in range(2)]
    try:
        names = [f"game-{n}.varrec" for n in range(1, count + 1)]
        answers = burst(halls, rec, names, 32)
        for name in names:
            status, answer = answers[name]
            check(status == 201 and answer.get("score") == scores[name], f"{name}: {status} {answer}")
        check(drained(db), "nothing left pending")
        for name in names:
            sha = hashlib.sha256(rec[name]).hexdigest()
            verified = sum(w.verified(sha) for w in workers)
            check(verified == 1, f"{name} verified {verified} times")
        check(all(any("verified" in line for line in w.log) for w in workers), "both workers verified some")
        check(query(db, "SELECT COUNT(*) FROM submissions WHERE attempts <> 1") == [("0",)], "each taken once")
        whole_entries(db)
        for hall in halls:
            games = board_consistent(hall, sha_scores(rec, scores))
            check(len(games) == count, f"{len(games)} entries on the board")
    finally:
        for hall in halls:
            hall.stop()
        for worker in workers:
            worker.stop()


def listeners(cluster, database, sql="COUNT(*)"):
    return cluster.sql("postgres", f"SELECT {sql} FROM pg_stat_activity WHERE application_name = "
                                   f"'varmix-hall listener' AND datname = '{database}'")


def case_notices(cluster, work):
    rec, scores = make_recordings(os.path.join(work, "rec"), 2)
    db = cluster.create("hall")
    # Neither process looks at the queue again for a minute of its own
    # accord, and the server waits 25 s for a verdict: only the
    # notifications can bring the answer within 20 s (a replay takes at
    # most 10 s).
    hall = Hall(db, "--workers", "0", "--wait", "25", "--idle", "60")
    worker = Worker(db, 1, 30, "--idle", "60")
    try:
        for round, name in enumerate(["game-1.varrec", "game-2.varrec"]):
            if round == 1:
                listeners(cluster, "hall", "pg_terminate_backend(pid, 5000)")
            # The worker listens once it found the queue empty; the server
            # from its first upload on.
            deadline = time.time() + 30
            while listeners(cluster, "hall") != [[str(1 + round)]] and time.time() < deadline:
                time.sleep(0.05)
            check(listeners(cluster, "hall") == [[str(1 + round)]], f"round {round}: the processes listen")
            time.sleep(0.2)  # the worker most likely waits by now
            start = time.time()
            status, answer = hall.submit(rec[name], "N", follow=False)
            took = time.time() - start
            print(f"round {round}: {status} after {took:.2f} s")
            check(status == 201 and answer.get("score") == scores[name], f"round {round}: {status} {answer}")
            check(took < 20, f"round {round}: answered after {took:.1f} s, when only notifications are that quick")
    finally:
        hall.stop()
        # A worker's wait ends when it is told to stop.
        check(worker.stop() == 0, "the worker stops on SIGTERM")


CASES = {"worker-kill": case_worker_kill, "serve-kill": case_serve_kill, "restart": case_restart,
         "scale": case_scale, "notices": case_notices}

if __name__ == "__main__":
    hall_e2e.use_build(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="varmix-hall-faults-") as work:
        hall_e2e.WORK = work
        with pg_cluster.Cluster() as cluster:
            hall_e2e.CLUSTER = cluster
            CASES[sys.argv[2]](cluster, work)
    if failures:
        print(f"{len(failures)} checks failed")
        sys.exit(1)
    print("ok")
