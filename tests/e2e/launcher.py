#!/usr/bin/env python3
"""The launcher ruvo_app, which every start goes through, on its own private session bus.

- With an instance of the application running, it asks that instance to activate, with the same
  platform data that a second start of the shell itself sends, and ends with 0 without starting
  the shell. A running instance holds the lock $XDG_RUNTIME_DIR/<identifier>.lock.
- Otherwise (no instance, a bus name held by something that does not answer as the application,
  the lock held by something that is not on the bus, no session bus) it becomes the shell beside
  it: the same process, with the same arguments, environment and folder, ending with the shell's
  status. A shell on PATH or in the current folder is never started.

The instance here is a GApplication of the test's own that records what it receives (Debian's
interpreter, with python3-gi); the shell beside a copy of the launcher is a stand-in that
records how it was started. desktop.py brings the real window back through the launcher, and
checks that the real shell holds the lock.

    launcher.py CASE --app ... --host ... --port ... --cert-dir ... --identifier ...
"""

import json
import os
import queue
import shutil
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import Failure, check, wait_exit  # noqa: E402

# How the running instance holds its lock: a write lock on the whole file, taken without waiting.
LOCK = r"""
import fcntl, os

def hold_lock(runtime_folder, identifier):
    path = os.path.join(runtime_folder, identifier + ".lock")
    descriptor = os.open(path, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o600)
    fcntl.lockf(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    return descriptor
"""
exec(LOCK)

# Runs as `PEER IDENTIFIER MODE`: "instance" is a GApplication that prints "ready" once it holds
# the identifier, then one line per activation with the platform data it came with (each value
# in GVariant's text form, its type included); "name-only" holds the bus name and nothing more.
PEER = LOCK + r"""
import json, sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

identifier, mode = sys.argv[1:3]
say = lambda value: print(json.dumps(value), flush=True)
lock = None

if mode == "name-only":
    Gio.bus_own_name(Gio.BusType.SESSION, identifier, Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                     None, lambda *_: say("ready"), lambda *_: say("lost"))
    GLib.MainLoop().run()


class Instance(Gio.Application):
    platform_data = None

    def do_before_emit(self, platform_data):
        self.platform_data = {key: platform_data.lookup_value(key, None).print_(True)
                              for key in platform_data.keys()}
        Gio.Application.do_before_emit(self, platform_data)

    def do_startup(self):
        Gio.Application.do_startup(self)
        say("ready")

    def do_activate(self):
        # The instance's own first activation, as it starts, comes with no platform data.
        if self.platform_data is not None:
            say({"activated": self.platform_data})
        self.platform_data = None


# Held for the process's life, as the shell holds it.
lock = hold_lock(os.environ["XDG_RUNTIME_DIR"], identifier)
instance = Instance(application_id=identifier, flags=Gio.ApplicationFlags.FLAGS_NONE)
instance.hold()
instance.run([])
"""

# The shell's stand-in: records its process, arguments, folder and the test's variable, then
# ends with STANDIN_STATUS, which the launcher's process must end with too.
STANDIN = """#!/usr/bin/python3
import json, os, sys
with open(%(record)r, "a") as record:
    record.write(json.dumps({"where": %(where)r, "pid": os.getpid(), "arguments": sys.argv[1:],
                             "folder": os.getcwd(),
                             "variable": os.environ.get("RUVO_LAUNCHER_TEST")}) + "\\n")
sys.exit(%(status)d)
"""
STANDIN_STATUS = 7
ARGUMENTS = ["--first", "dos palabras", "", "ñ"]


class Peer:
    """The peer process on the session's bus, and the lines it prints."""

    def __init__(self, session, mode):
        self.process = subprocess.Popen(
            [sys.executable, "-c", PEER, session.options.identifier, mode], env=session.env,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        session.apps.append(self.process)
        self.process.log_path = os.devnull
        self.lines = queue.Queue()
        threading.Thread(target=self.read, daemon=True).start()
        check(self.next("holding %s" % session.options.identifier) == "ready",
              "the peer did not take the name")

    def read(self):
        for line in self.process.stdout:
            self.lines.put(line)

    def next(self, what, timeout=20):
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            raise Failure("the peer printed nothing while %s" % what)
        try:
            return json.loads(line)
        except ValueError:
            raise Failure("the peer printed %r while %s" % (line, what))

    def nothing_more(self):
        try:
            line = self.lines.get(timeout=1)
        except queue.Empty:
            return
        raise Failure("the peer printed %r" % line)


def launcher_copy(session, name, with_shell=True):
    """A folder of its own holding a copy of the launcher and, with `with_shell`, the stand-in
    shell beside it; returns the launcher's path and the stand-ins' record file."""
    folder = os.path.join(session.folder, name)
    os.makedirs(folder)
    launcher = os.path.join(folder, "ruvo_app")
    shutil.copy2(session.options.app, launcher)
    record = os.path.join(session.folder, name + ".jsonl")
    if with_shell:
        write_standin(os.path.join(folder, "ruvo_shell"), record, "beside")
    return launcher, record


def write_standin(path, record, where):
    with open(path, "w") as script:
        script.write(STANDIN % {"record": record, "where": where, "status": STANDIN_STATUS})
    os.chmod(path, 0o755)


def standin_runs(record):
    try:
        with open(record) as lines:
            return [json.loads(line) for line in lines]
    except FileNotFoundError:
        return []


def start(session, program, folder, env=None):
    """Starts `program` with ARGUMENTS in `folder`, its output kept in the session's folder."""
    log = open(os.path.join(session.folder, os.path.basename(folder) + ".log"), "wb")
    process = subprocess.Popen([program] + ARGUMENTS, cwd=folder, env=env or session.env,
                               stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    process.log_path = log.name
    session.apps.append(process)
    return process


def case_launcher_hands_over(session):
    """With an instance running, the launcher activates it with the platform data that the
    shell's own second start sends (its folder, the desktop's startup token) and ends with 0;
    the shell beside it is never started."""
    peer = Peer(session, "instance")
    env = dict(session.env, DESKTOP_STARTUP_ID="ruvo-test_TIME1234", RUVO_LAUNCHER_TEST="1")
    starting_folder = os.path.join(session.folder, "Mis documentos")
    os.makedirs(starting_folder)

    shell = os.path.join(os.path.dirname(session.options.app), "ruvo_shell")
    second_start = start(session, shell, starting_folder, env)
    status = wait_exit(second_start)
    check(status == 0, "the shell's second start ended with %s: %s"
          % (status, session.app_log(second_start)))
    by_the_shell = peer.next("waiting for the shell's activation")
    check(isinstance(by_the_shell, dict) and "activated" in by_the_shell,
          "the shell's second start sent %s" % by_the_shell)
    # What makes the comparison worth making: the folder and the token are there.
    check({"cwd", "desktop-startup-id"} <= set(by_the_shell["activated"]),
          "the shell's second start sent %s" % by_the_shell)

    launcher, record = launcher_copy(session, "bundle")
    started = start(session, launcher, starting_folder, env)
    status = wait_exit(started)
    check(status == 0, "the launcher ended with %s: %s" % (status, session.app_log(started)))
    by_the_launcher = peer.next("waiting for the launcher's activation")
    check(by_the_launcher == by_the_shell,
          "the launcher sent %s, the shell %s" % (by_the_launcher, by_the_shell))
    check(session.app_log(started) == "", "the launcher wrote %r" % session.app_log(started))
    check(not standin_runs(record), "the launcher started the shell: %s" % standin_runs(record))
    peer.nothing_more()


def case_launcher_becomes_the_shell(session):
    """Whenever no instance answers, the launcher's own process runs the shell beside it; with
    no shell beside it, it ends with the start-up failure's status and starts nothing else."""
    no_bus = "unix:path=" + os.path.join(session.folder, "no-bus")
    rows = [
        # (what, the peer, the lock held, the session bus address, a shell beside the launcher)
        ("no instance runs", None, False, None, True),
        ("the name is held by a program that is not the application", "name-only", True, None,
         True),
        ("the lock is held by a program that is not on the bus", None, True, None, True),
        ("no session bus, the lock held", None, True, no_bus, True),
        ("no shell beside it, one on PATH and one in the folder", None, False, None, False),
    ]
    for number, (what, peer_mode, locked, address, with_shell) in enumerate(rows):
        name = "row%d" % number
        peer = Peer(session, peer_mode) if peer_mode else None
        lock = (hold_lock(session.env["XDG_RUNTIME_DIR"], session.options.identifier)
                if locked else None)
        launcher, record = launcher_copy(session, name, with_shell)
        folder = os.path.join(session.folder, name + "-folder")
        decoys = os.path.join(session.folder, name + "-path")
        os.makedirs(folder)
        os.makedirs(decoys)
        write_standin(os.path.join(folder, "ruvo_shell"), record, "current folder")
        write_standin(os.path.join(decoys, "ruvo_shell"), record, "PATH")
        env = dict(session.env, RUVO_LAUNCHER_TEST=name,
                   PATH=decoys + os.pathsep + session.env.get("PATH", ""))
        if address:
            env["DBUS_SESSION_BUS_ADDRESS"] = address

        process = start(session, launcher, folder, env)
        status = wait_exit(process)
        runs = standin_runs(record)
        if with_shell:
            check(status == STANDIN_STATUS,
                  "%s: ended with %s: %s" % (what, status, session.app_log(process)))
            want = {"where": "beside", "pid": process.pid, "arguments": ARGUMENTS,
                    "folder": folder, "variable": name}
            check(runs == [want], "%s: the shell ran as %s, expected %s" % (what, runs, want))
        else:
            check(status == 101, "%s: ended with %s" % (what, status))
            missing = os.path.join(os.path.dirname(launcher), "ruvo_shell")
            check(session.app_log(process) ==
                  "cannot start %s: No such file or directory\n" % missing,
                  "%s: wrote %r" % (what, session.app_log(process)))
            check(not runs, "%s: started %s" % (what, runs))
        if lock is not None:
            os.close(lock)
        if peer:
            peer.nothing_more()
            e2e.stop_child(peer.process)


if __name__ == "__main__":
    sys.exit(e2e.main(e2e.cases_in(globals())))
