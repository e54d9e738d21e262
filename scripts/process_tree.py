#!/usr/bin/env python3
"""Ends a program and every process it started (WebKit's web and network processes among
them), and returns once all of them are gone, so the next run finds its port, bus name and
files free.

    from process_tree import stop_child      for a subprocess.Popen, which it also reaps
    python3 scripts/process_tree.py PID       from a shell script, which then reaps PID itself

A process that has ended but is not yet reaped counts as gone.
"""

import os
import signal
import sys
import time
from pathlib import Path


def living_processes():
    """pid -> (parent pid, process group, start time) of every process that has not ended."""
    processes = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        # The name in parentheses may hold blanks; the fields after it are fixed.
        fields = stat.rsplit(")", 1)[1].split()
        state, parent, group, start_time = fields[0], int(fields[1]), int(fields[2]), fields[19]
        if state not in ("Z", "X"):
            processes[int(entry)] = (parent, group, start_time)
    return processes


def _tree(root_pid, processes):
    # A program that leads its own process group keeps the members whose parent has already
    # ended, such as helpers it started just before it crashed.
    tree = set()
    frontier = [root_pid] + [pid for pid, (_, group, _) in processes.items() if group == root_pid]
    while frontier:
        pid = frontier.pop()
        if pid in processes and pid not in tree:
            tree.add(pid)
            frontier.extend(child for child, (parent, _, _) in processes.items() if parent == pid)
    return tree


def process_tree(root_pid):
    """The program and its descendants that have not ended yet; empty once it has ended."""
    return sorted(_tree(root_pid, living_processes()))


def _signal(identities, number):
    processes = living_processes()
    for pid, start_time in identities.items():
        # A pid whose start time changed belongs to a new process: the old one is gone.
        if pid in processes and processes[pid][2] == start_time:
            try:
                os.kill(pid, number)
            except ProcessLookupError:
                pass


def _wait_gone(identities, timeout):
    deadline = time.monotonic() + timeout
    while True:
        processes = living_processes()
        if not any(pid in processes and processes[pid][2] == start_time
                   for pid, start_time in identities.items()):
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)


def stop_process_tree(root_pid, grace=10):
    """Asks the program and its descendants to end (SIGTERM), ends those still there after
    `grace` seconds (SIGKILL), and returns once all have ended."""
    processes = living_processes()
    identities = {pid: processes[pid][2] for pid in _tree(root_pid, processes)}
    _signal(identities, signal.SIGTERM)
    if not _wait_gone(identities, grace):
        _signal(identities, signal.SIGKILL)
        _wait_gone(identities, 10)


def stop_child(process):
    """stop_process_tree for a program this script started, which is then reaped. Once reaped,
    its pid may belong to another process, so an ended program is only reaped."""
    if process.poll() is None:
        stop_process_tree(process.pid)
    process.wait()


if __name__ == "__main__":
    if len(sys.argv) != 2 or not sys.argv[1].isdigit():
        sys.exit(f"usage: {sys.argv[0]} PID")
    stop_process_tree(int(sys.argv[1]))
