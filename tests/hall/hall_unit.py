#!/usr/bin/env python3
"""The hall's service unit, proved without systemd as PID 1:

    hall_unit.py BUILD_DIR UNIT_FILE UNIT_JAIL

systemd-analyze checks the unit (its ExecStart pointed at the build) and
rates its exposure; then the unit's user, capabilities, system-call filter
and address families are applied to the real hall (setpriv and unit_jail,
the filter expanded by systemd-analyze syscall-filter), which verifies a
recording and serves an upload under them, its database in
$STATE_DIRECTORY, its command line made as systemd makes it from the
unit's settings and a hall.conf made from packaging/hall.conf, whose port
it serves on. The same filter without the calls a replay shuts itself
in with must stop the hall from replaying. Skipped (77) without
systemd-analyze, except under CI=true, and on a kernel without Landlock."""
import json
import os
import pwd
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import urllib.request

build, unit_file, jail = sys.argv[1:4]
HALL = os.path.join(build, "hall", "varmix-hall")
MAKER = os.path.join(build, "tests", "hall", "hall_recordings")
REPLAY_CALLS = {"seccomp", "landlock_create_ruleset", "landlock_restrict_self"}
failures = []
UNIT = []  # the unit's settings, once read


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


def skip(why):
    if os.environ.get("CI") == "true":
        raise SystemExit("hall_unit: " + why)
    print("hall_unit: skipped:", why)
    raise SystemExit(77)


def settings(text):
    """Each KEY=VALUE of the unit as (key, value), in order."""
    out = []
    for line in text.splitlines():
        line = line.strip()
        if line and not line.startswith(("#", ";", "[")):
            key, _, value = line.partition("=")
            out.append((key, value))
    return out


def expand(name, seen=None):
    """The system calls of a name or @set, as systemd-analyze lists them."""
    if not name.startswith("@"):
        return {name}
    out = subprocess.run(["systemd-analyze", "syscall-filter", name], check=True, capture_output=True,
                         text=True).stdout
    calls = set()
    for line in out.splitlines()[1:]:
        line = line.strip()
        if line and not line.startswith("#"):
            calls |= expand(line)
    return calls


def allowed_calls(unit):
    """The allow-list the unit's SystemCallFilter= lines make: the first
    lists what is allowed, a ~ line takes its calls away."""
    allowed = set()
    for key, value in unit:
        if key != "SystemCallFilter":
            continue
        deny = value.startswith("~")
        calls = set().union(*(expand(n) for n in value.lstrip("~").split()))
        allowed = allowed - calls if deny else allowed | calls
    return allowed


def environment_file(text):
    """The variables of an EnvironmentFile= as systemd reads one: KEY=VALUE
    lines, blanks around them dropped, a value in matching quotes unquoted;
    lines starting with # or ; passed over."""
    out = {}
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith(("#", ";")):
            continue
        key, equals, value = line.partition("=")
        check(equals and re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", key.strip()), "an assignment: %r" % line)
        value = value.strip()
        if len(value) >= 2 and value[0] == value[-1] and value[0] in "'\"":
            value = value[1:-1]
        out[key.strip()] = value
    return out


def command_line(line, env):
    """ExecStart= as systemd makes its arguments: split as a shell would,
    a word that is $NAME becomes the variable's words split at blanks (none
    when unset), ${NAME} its whole value within a word."""
    args = []
    for word in shlex.split(line):
        whole = re.fullmatch(r"\$([A-Za-z_][A-Za-z0-9_]*)", word)
        if whole:
            args += env.get(whole.group(1), "").split()
            continue
        args.append(re.sub(r"\$\{([A-Za-z_][A-Za-z0-9_]*)\}", lambda m: env.get(m.group(1), ""), word))
    return args


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def jailed(names, families, args, env, work):
    """`args` run as the unit runs them: nobody when run as root, no
    capabilities, no new privileges, the unit's filter."""
    listed = os.path.join(work, "calls-%d" % len(names))  # one file per filter
    with open(listed, "w") as f:
        f.write("\n".join(sorted(names)) + "\n")
    drop = ["setpriv", "--no-new-privs"]
    if os.getuid() == 0:
        nobody = pwd.getpwnam("nobody")
        drop += ["--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid, "--clear-groups",
                 "--inh-caps=-all", "--bounding-set=-all"]
    mdwe = ["--mdwe"] if ("MemoryDenyWriteExecute", "yes") in UNIT else []
    return drop + [jail, listed, ",".join(families)] + mdwe + ["--"] + args, env


def owned_by_runner(path):
    os.makedirs(path, exist_ok=True)
    if os.getuid() == 0:
        nobody = pwd.getpwnam("nobody")
        os.chown(path, nobody.pw_uid, nobody.pw_gid)
    return path


def main():
    if not shutil.which("systemd-analyze") or not shutil.which("setpriv"):
        skip("no systemd-analyze or setpriv (Debian: systemd, util-linux)")
    if os.getuid() == 0:
        nobody = pwd.getpwnam("nobody")
        if subprocess.run(["setpriv", "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid, "--clear-groups",
                           "test", "-x", HALL]).returncode != 0:
            print("hall_unit: skipped: nobody cannot run", HALL, "(a folder on its path is closed to others)")
            raise SystemExit(77)
    text = open(unit_file).read()
    unit = settings(text)
    UNIT.extend(unit)
    work = tempfile.mkdtemp(prefix="hall-unit-")
    os.chmod(work, 0o755)
    try:
        # The settings an operator makes from the packaged example: its
        # lines uncommented, another port, and one replay at a time here.
        port = free_port()
        example = open(os.path.join(os.path.dirname(os.path.abspath(unit_file)), "hall.conf")).read()
        conf = re.sub(r"^#(VARMIX_HALL_\w+=)", r"\1", example, flags=re.M)
        conf = re.sub(r"^(VARMIX_HALL_LISTEN=).*$", r"\g<1>127.0.0.1:%d" % port, conf, flags=re.M)
        conf = re.sub(r"^(VARMIX_HALL_ARGS=.*)$", r"\1 --workers 1", conf, flags=re.M)
        settings_file = os.path.join(work, "etc", "varmix", "hall.conf")
        os.makedirs(os.path.dirname(settings_file))
        with open(settings_file, "w") as f:
            f.write(conf)
        # The unit as installed, but for where its program and its settings are.
        copy = os.path.join(work, "varmix-hall.service")
        with open(copy, "w") as f:
            f.write(text.replace("/usr/bin/varmix-hall", os.path.abspath(HALL))
                    .replace("/etc/varmix/hall.conf", settings_file))
        verified = subprocess.run(["systemd-analyze", "verify", "--man=no", copy], capture_output=True, text=True)
        check(verified.returncode == 0 and not verified.stdout.strip() and not verified.stderr.strip(),
              "systemd-analyze verify: " + verified.stdout + verified.stderr)
        rated = subprocess.run(["systemd-analyze", "security", "--offline=true", "--no-pager", copy],
                               capture_output=True, text=True).stdout
        level = re.search(r"Overall exposure level for varmix-hall\.service: ([\d.]+) (\w+)", rated)
        print("exposure:", level.group(1, 2) if level else rated[-300:])
        check(level and level.group(2) in ("PERFECT", "SAFE", "OK"), "the unit's exposure is OK or better")

        names = allowed_calls(unit)
        check(REPLAY_CALLS <= names, "the filter allows the calls of the replays' sandbox")
        families = next(v for k, v in unit if k == "RestrictAddressFamilies").split()
        recordings = owned_by_runner(os.path.join(work, "rec"))
        subprocess.run([MAKER, recordings, "1"], check=True, capture_output=True)
        game = os.path.join(recordings, "game-1.varrec")
        os.chmod(game, 0o644)
        temp = owned_by_runner(os.path.join(work, "tmp"))
        env = {"PATH": "/usr/bin:/bin", "TMPDIR": temp}

        # Replaying without the unit's walls: a kernel without Landlock
        # leaves an unprivileged hall nothing to replay in.
        bare = subprocess.run(jailed(expand("@default") | expand("@system-service") | REPLAY_CALLS, families,
                                     [HALL, "verify", game], env, work)[0], env=env, capture_output=True, text=True)
        if "Landlock" in bare.stderr:
            # The kernel's, not the machine's setup: skipped under CI too.
            print("hall_unit: skipped: this kernel has no Landlock for an unprivileged hall:", bare.stderr.strip())
            raise SystemExit(77)

        command, _ = jailed(names, families, [HALL, "verify", game], env, work)
        done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)
        check(done.returncode == 0 and done.stdout.startswith("accepted:"),
              "verify under the unit: %d %s %s" % (done.returncode, done.stdout, done.stderr))
        # Without either part of the sandbox's calls the hall will not replay.
        for missing, words in [({"seccomp"}, "seccomp"), (REPLAY_CALLS - {"seccomp"}, "Landlock")]:
            command, _ = jailed(names - missing, families, [HALL, "verify", game], env, work)
            done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)
            check(done.returncode == 1 and not done.stdout and "cannot shut a replay in" in done.stderr and
                  words in done.stderr, "verify without %s: %d %s %s" % (missing, done.returncode, done.stdout,
                                                                          done.stderr))

        # The unit's command line as systemd makes it: its Environment=,
        # then its EnvironmentFile= over them, put into ExecStart=. The hall
        # serves where the settings say, from $STATE_DIRECTORY/hall.sqlite.
        variables = {}
        for key, value in unit:
            if key == "Environment":
                variables.update(word.split("=", 1) for word in shlex.split(value))
        files = [v for k, v in unit if k == "EnvironmentFile"]
        check(files == ["-/etc/varmix/hall.conf"], "the settings are read from /etc/varmix/hall.conf, when there")
        for name in files:
            if name.lstrip("-") == "/etc/varmix/hall.conf":
                variables.update(environment_file(conf))
        args = command_line(next(v for k, v in unit if k == "ExecStart"), variables)
        check(args[:1] == ["/usr/bin/varmix-hall"], "the unit runs the installed program: %r" % args)
        example_args = re.search(r"^#VARMIX_HALL_ARGS=(.*)$", example, re.M).group(1).split()
        check(args[1:] == ["serve", "--listen", "127.0.0.1:%d" % port] + example_args + ["--workers", "1"],
              "the settings make the command line: %r" % args)
        args[0] = os.path.abspath(HALL)
        state = owned_by_runner(os.path.join(work, "state"))
        command, _ = jailed(names, families, args, env, work)
        hall = subprocess.Popen(command, env=dict(env, STATE_DIRECTORY=state), stderr=subprocess.PIPE, text=True)
        try:
            line = hall.stderr.readline()
            served = re.search(r"serving http://127\.0\.0\.1:(\d+)/", line)
            check(served and int(served.group(1)) == port, "the hall serves on the settings' port %d: %s" % (port, line))
            with open("/proc/%d/cmdline" % hall.pid, "rb") as f:
                ran = f.read().decode().split("\0")[:-1]
            check(ran == args, "the hall runs with the settings' options: %r" % ran)
            if served:
                request = urllib.request.Request(
                    "http://127.0.0.1:%s/api/games?name=Ada" % served.group(1), data=open(game, "rb").read(),
                    headers={"Content-Type": "application/octet-stream"})
                with urllib.request.urlopen(request, timeout=60) as answer:
                    body = json.loads(answer.read())
                    check(answer.status in (201, 202), "the upload is taken: %d %s" % (answer.status, body))
                poll = body.get("poll")
                for _ in range(300):
                    if not poll:
                        break
                    with urllib.request.urlopen("http://127.0.0.1:%s%s" % (served.group(1), poll)) as answer:
                        body = json.loads(answer.read())
                    if body.get("state") != "pending":
                        break
                    subprocess.run(["sleep", "0.1"])
                check(body.get("state", "accepted") == "accepted" and body.get("score", 0) > 0,
                      "the upload is accepted under the unit: %s" % body)
        finally:
            hall.send_signal(signal.SIGTERM)
            hall.wait(timeout=30)
        check(os.path.exists(os.path.join(state, "hall.sqlite")), "the database is in $STATE_DIRECTORY")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        raise SystemExit("hall_unit: %d failures" % len(failures))
    print("hall_unit: ok")


main()
