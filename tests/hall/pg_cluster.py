#!/usr/bin/env python3
"""A throwaway PostgreSQL cluster for the hall's tests: made with initdb in a
temporary folder, listening on a free port of 127.0.0.1 only, run by the
`postgres` user when started as root (the server refuses root), and removed
afterwards.

    pg_cluster.py COMMAND ARGS...

runs COMMAND with VARMIX_TEST_POSTGRESQL set to the cluster's address
(postgresql://postgres@127.0.0.1:PORT, no database: each test makes its
own) and exits with its status. Without PostgreSQL on the machine it exits
77 (skipped), except under CI=true, where that is a failure."""
import glob
import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile


def programs():
    """The folder of initdb and pg_ctl, or None."""
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"),
                   key=lambda p: int(p.split("/")[4]) if p.split("/")[4].isdigit() else 0)
    if found:
        return os.path.dirname(found[-1])
    initdb = shutil.which("initdb")
    return os.path.dirname(initdb) if initdb else None


def skip(why):
    """Leaves the test: skipped, or failed under CI=true."""
    if os.environ.get("CI") == "true":
        print(f"FAIL: {why} (CI=true needs PostgreSQL: sh scripts/install-deps --test)", flush=True)
        sys.exit(1)
    print(f"skipped: {why}", flush=True)
    sys.exit(77)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def remove_abandoned(bin, as_user):
    """Stops and removes the clusters of tests that were killed before they
    could: those whose owner process is gone."""
    for folder in glob.glob(os.path.join(tempfile.gettempdir(), "varmix-pg-*")):
        try:
            with open(os.path.join(folder, "owner")) as f:
                os.kill(int(f.read()), 0)
            continue
        except ProcessLookupError:
            pass
        except (OSError, ValueError):
            continue
        subprocess.run(as_user + [os.path.join(bin, "pg_ctl"), "-D", os.path.join(folder, "data"), "-w", "-m",
                                  "immediate", "stop"], capture_output=True)
        shutil.rmtree(folder, ignore_errors=True)


class Cluster:
    def __init__(self):
        self.bin = programs()
        if self.bin is None:
            skip("PostgreSQL is not installed (initdb not found)")
        self.as_user = []
        if os.geteuid() == 0:
            try:
                user = pwd.getpwnam("postgres")
            except KeyError:
                skip("no postgres user to run PostgreSQL as")
            self.as_user = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--init-groups"]
        remove_abandoned(self.bin, self.as_user)
        self.folder = tempfile.mkdtemp(prefix="varmix-pg-")
        with open(os.path.join(self.folder, "owner"), "w") as f:
            f.write(str(os.getpid()))
        if self.as_user:
            os.chown(self.folder, user.pw_uid, user.pw_gid)
        self.data = os.path.join(self.folder, "data")
        self.log = os.path.join(self.folder, "log")
        self._run("initdb", "-D", self.data, "-A", "trust", "-U", "postgres", "--no-sync", "-E", "UTF8")
        # A port found free may be taken by another test before the server
        # listens on it: then another.
        for attempt in range(5):
            self.port = free_port()
            try:
                self.start()
                break
            except subprocess.CalledProcessError:
                if attempt == 4:
                    with open(self.log) as log:
                        raise SystemExit("PostgreSQL did not start:\n" + log.read())

    def _run(self, program, *args):
        return subprocess.run(self.as_user + [os.path.join(self.bin, program), *args], check=True,
                              capture_output=True, text=True, cwd=self.folder)

    def start(self):
        self._run("pg_ctl", "-D", self.data, "-l", self.log, "-w", "-o",
                  f"-p {self.port} -k {self.folder} -c listen_addresses=127.0.0.1 -c fsync=off "
                  "-c max_connections=200", "start")

    def stop(self):
        self._run("pg_ctl", "-D", self.data, "-w", "-m", "fast", "stop")

    def remove(self):
        try:
            self.stop()
        except subprocess.CalledProcessError:
            pass
        shutil.rmtree(self.folder, ignore_errors=True)

    def address(self):
        return f"postgresql://postgres@127.0.0.1:{self.port}"

    def create(self, name):
        """A new empty database; its URL."""
        self.sql("postgres", f'CREATE DATABASE "{name}"')
        return f"{self.address()}/{name}"

    def sql(self, database, statement):
        """The rows of one statement, each a list of texts."""
        out = subprocess.run([os.path.join(self.bin, "psql"), "-X", "-q", "-A", "-t", "-F", "\t", "-v",
                              "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p", str(self.port), "-U", "postgres",
                              "-d", database, "-c", statement], check=True, capture_output=True, text=True).stdout
        return [line.split("\t") for line in out.splitlines() if line]

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.remove()


if __name__ == "__main__":
    with Cluster() as cluster:
        status = subprocess.run(sys.argv[1:], env=dict(os.environ, VARMIX_TEST_POSTGRESQL=cluster.address()))
    sys.exit(status.returncode)
