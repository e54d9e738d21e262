#!/usr/bin/env python3
"""Start-up paths of the real platform that ruvo_app cannot be made to take, through a small
program over it (startup_probe.cpp), under Xvfb with a private session bus as in e2e.py:
a failing set-up hook, and a restart. `--app` names the probe.
"""

import json
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import check, wait_exit  # noqa: E402

SETUP_FAILURE_TEXT = "Failed to setup app: error encountered during setup hook: "


def start_probe(session, *arguments):
    """The probe with its standard error in a file of its own (kept as its log)."""
    stderr = open(os.path.join(session.folder, "probe-stderr.log"), "wb")
    process = subprocess.Popen([session.options.app, *arguments], env=session.env,
                               stdout=subprocess.DEVNULL, stderr=stderr,
                               stdin=subprocess.DEVNULL, start_new_session=True)
    process.log_path = stderr.name
    session.apps.append(process)
    return process


def case_startup_setup_failure(session):
    """A failing set-up hook ends the process with status 101 and exactly its message."""
    error = "no se pudo crear la ventana: pantalla 0"
    probe = start_probe(session, "setup-fails", error)
    status = wait_exit(probe)
    stderr = session.app_log(probe)
    check(status == 101, "ended with %s: %r" % (status, stderr))
    check(stderr == SETUP_FAILURE_TEXT + error + "\n", "stderr was %r" % stderr)


def read_starts(record):
    try:
        with open(record) as lines:
            return [json.loads(line) for line in lines if line.endswith("\n")]
    except FileNotFoundError:
        return []


def process_ended(pid):
    """Gone, or a zombie that nobody has reaped yet."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def case_startup_restart(session):
    """A restart ends the process with status 0 and starts the same program again, with the
    arguments the first start was given, blanks, empty and non-ASCII ones included."""
    record = os.path.join(session.folder, "starts.jsonl")
    arguments = ["restart", record, "dos palabras", "", "--opción=ñ", "*"]
    first = start_probe(session, *arguments)
    status = wait_exit(first)
    check(status == 0, "the restarting process ended with %s: %s"
          % (status, session.app_log(first)))
    deadline = time.monotonic() + 30
    while len(read_starts(record)) < 2:
        check(time.monotonic() < deadline, "the program did not start again: %s"
              % session.app_log(first))
        time.sleep(0.2)
    starts = read_starts(record)
    program = os.path.realpath(session.options.app)
    for start in starts:
        check({"program": start["program"], "arguments": start["arguments"]}
              == {"program": program, "arguments": arguments}, "a start was %s" % start)
    # The second start quits by itself; it is no child of this test, so it is watched by pid.
    second = starts[1]["pid"]
    try:
        deadline = time.monotonic() + 30
        while not process_ended(second):
            check(time.monotonic() < deadline, "the second start did not quit")
            time.sleep(0.2)
    finally:
        if not process_ended(second):
            os.kill(second, signal.SIGKILL)
    check(len(read_starts(record)) == 2, "more starts: %s" % read_starts(record)[2:])


if __name__ == "__main__":
    sys.exit(e2e.main(e2e.cases_in(globals()), arguments=["--probe"]))
