#!/usr/bin/env python3
"""Start-up time, memory and page-bridge speed of ruvo_app against a bare WebKitGTK window.

Both programs open the same start URL, served by this script over HTTPS on 127.0.0.1 with the
development certificate, in turns, each with empty per-user folders:

- start-up: from starting the process to the page's load event, as the page reports it;
- memory: PSS of the process and all its descendants (WebKit's web and network processes),
  read from /proc/<pid>/smaps_rollup a few seconds after the load event;
- round trip: sequential page calls that answer at once (ruvo_app: "open_external_url" without
  a URL, and the admitted key "plugin:app|version"; bare: a script message with reply);
- event rate: events emitted by the shell as fast as it can, counted by a page listener,
  using bench_events, the shell built with one more page command that emits them.

Runs under its own Xvfb and session bus. Needs a development build (SERVICE_HOST=localhost
with DEV_SERVICE_PORT and DEV_CA_CERT); it makes build/dev as the run command does if none is
given.
"""

import argparse
import ctypes
import json
import os
import queue
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "scripts" / "demo"))
sys.path.insert(0, str(ROOT / "bench"))

import demo_service  # noqa: E402
import pages  # noqa: E402

EMIT_COMMAND = "bench_emit_events"
BENCH_EVENT = "bench-tick"


# --- the service both programs open ------------------------------------------------------------

class BenchHandler(demo_service.DemoHandler):
    def do_GET(self):
        if self.path.split("?", 1)[0] == "/dashboard":
            body = self.server.page().encode()
            self._send(200, body, "text/html; charset=utf-8", True, {"Cache-Control": "no-store"})
        else:
            super().do_GET()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if self.path != "/bench/report":
            self._send(404, b"", "text/plain", True)
            return
        received = time.time()
        self._send(204, b"", "text/plain", False)
        try:
            report = json.loads(body)
        except ValueError:
            return
        report["received_at"] = received
        self.server.reports.put(report)


def dashboard_with_load_reporter():
    html = (demo_service.SITE / "dashboard.html").read_text()
    # The demo's own script calls the bridge; both programs get the same page without it.
    return html.replace('<script src="/demo.js" defer></script>', pages.LOAD_REPORTER)


def start_service(port, ca_dir):
    server = demo_service.make_server("127.0.0.1", port, str(ca_dir / "server.pem"),
                                      str(ca_dir / "server.key"), handler=BenchHandler)
    server.reports = queue.Queue()
    server.page = dashboard_with_load_reporter
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def next_report(server, kind, timeout):
    deadline = time.monotonic() + timeout
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError(f"no {kind} report within {timeout} s")
        report = server.reports.get(timeout=left)
        if report.get("kind") == "error":
            raise RuntimeError(f"page failed: {report.get('text')}")
        if report.get("kind") == kind:
            return report


# --- processes -------------------------------------------------------------------------------

def become_subreaper():
    # WebKit's helper processes outlive their parent for a moment; as subreaper this script
    # inherits and reaps them, so none is left behind between runs.
    PR_SET_CHILD_SUBREAPER = 36
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def parent_map():
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        fields = stat.rsplit(")", 1)[1].split()
        if fields[0] != "Z":
            parents[int(entry)] = int(fields[1])
    return parents


def process_tree(root_pid):
    parents = parent_map()
    tree, frontier = [], [root_pid]
    while frontier:
        pid = frontier.pop()
        if pid in parents:
            tree.append(pid)
            frontier.extend(child for child, parent in parents.items() if parent == pid)
    return tree


def pss_kib(pid):
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith("Pss:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def process_name(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


def reap_children():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def stop_tree(process):
    pids = process_tree(process.pid)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        reap_children()
        if not any(pid in parent_map() for pid in pids):
            return
        time.sleep(0.05)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    reap_children()


class Program:
    def __init__(self, name, command):
        self.name = name
        self.command = command

    def start(self, log):
        home = Path(tempfile.mkdtemp(prefix=f"bench-{self.name}-"))
        env = dict(os.environ, XDG_CONFIG_HOME=str(home / "config"),
                   XDG_CACHE_HOME=str(home / "cache"), XDG_DATA_HOME=str(home / "data"))
        started = time.time()
        process = subprocess.Popen(self.command, env=env, stdout=log, stderr=log,
                                   stdin=subprocess.DEVNULL)
        return process, started, home


def run_once(program, server, log, kind, timeout, settle=None):
    """Starts the program, waits for the page's report of `kind`, and stops it again."""
    drain(server.reports)
    process, started, home = program.start(log)
    try:
        report = next_report(server, kind, timeout)
        if settle is not None:
            time.sleep(settle)
            tree = process_tree(process.pid)
            report["pss_kib"] = sum(pss_kib(pid) for pid in tree)
            report["processes"] = sorted(process_name(pid) for pid in tree)
        if "at" in report:
            report["startup_ms"] = report["at"] - started * 1000
        return report
    finally:
        stop_tree(process)
        shutil.rmtree(home, ignore_errors=True)


def drain(reports):
    while True:
        try:
            reports.get_nowait()
        except queue.Empty:
            return


# --- the measurements ------------------------------------------------------------------------

def measure_startup(programs, server, log, runs, settle):
    results = {program.name: [] for program in programs}
    server.page = dashboard_with_load_reporter
    for program in programs:  # warm the file cache, not counted
        run_once(program, server, log, "load", 60, settle=0)
    for run in range(runs):
        order = programs if run % 2 == 0 else list(reversed(programs))
        for program in order:
            report = run_once(program, server, log, "load", 60, settle=settle)
            results[program.name].append(report)
            print(f"  run {run + 1}/{runs} {program.name}: {report['startup_ms']:.0f} ms, "
                  f"{report['pss_kib'] / 1024:.1f} MiB in {len(report['processes'])} processes",
                  file=sys.stderr, flush=True)
    return results


def measure_round_trip(programs, server, log, runs, batches, per_batch):
    page = pages.round_trip_page(batches, per_batch)
    server.page = lambda: page
    results = {program.name: [] for program in programs}
    for run in range(runs):
        for program in programs:
            report = run_once(program, server, log, "round_trip", 300)
            results[program.name].append(report)
            print(f"  round trip {run + 1}/{runs} {program.name}: {report['ms'] * 1000:.0f} us",
                  file=sys.stderr, flush=True)
    return results


def measure_events(program, server, log, runs, count):
    page = pages.event_rate_page(count, EMIT_COMMAND, BENCH_EVENT)
    server.page = lambda: page
    results = []
    for run in range(runs):
        report = run_once(program, server, log, "events", 300)
        results.append(report)
        print(f"  events {run + 1}/{runs}: {report['received']}/{report['count']} at "
              f"{report['per_second']:.0f}/s, longest timer gap "
              f"{report['longest_timer_gap_ms']:.0f} ms", file=sys.stderr, flush=True)
    return results


def summarize(startup, round_trip, events, names):
    shell, bare = names
    rows = []

    def median_of(reports, key, scale=1.0):
        return statistics.median(r[key] for r in reports) * scale

    start_shell = median_of(startup[shell], "startup_ms")
    start_bare = median_of(startup[bare], "startup_ms")
    rows.append(("start-up to load event (ms)", f"{start_shell:.0f}", f"{start_bare:.0f}",
                 f"x {start_shell / start_bare:.3f}", "<= x 1.05",
                 start_shell / start_bare <= 1.05))
    pss_shell = median_of(startup[shell], "pss_kib", 1 / 1024)
    pss_bare = median_of(startup[bare], "pss_kib", 1 / 1024)
    rows.append(("PSS of the process tree (MiB)", f"{pss_shell:.1f}", f"{pss_bare:.1f}",
                 f"{pss_shell - pss_bare:+.1f} MiB", "<= +10 MiB", pss_shell - pss_bare <= 10))
    if round_trip:
        rt_shell = median_of(round_trip[shell], "ms", 1000)
        rt_bare = median_of(round_trip[bare], "ms", 1000)
        rows.append(("round trip, open_external_url (us)", f"{rt_shell:.0f}", f"{rt_bare:.0f}",
                     f"x {rt_shell / rt_bare:.2f}", "<= x 1.25", rt_shell / rt_bare <= 1.25))
        if all("admitted_key_ms" in r for r in round_trip[shell]):
            rt_admitted = median_of(round_trip[shell], "admitted_key_ms", 1000)
            rows.append(("round trip, plugin:app|version (us)", f"{rt_admitted:.0f}",
                         f"{rt_bare:.0f}", f"x {rt_admitted / rt_bare:.2f}", "", None))
    if events:
        rate = statistics.median(r["per_second"] for r in events)
        gap = max(r["longest_timer_gap_ms"] for r in events)
        complete = all(r["received"] == r["count"] and r["in_order"] for r in events)
        rows.append(("events reaching a listener (/s)", f"{rate:.0f}", "-",
                     "all, in order" if complete else "LOST OR REORDERED", ">= 10000",
                     rate >= 10000 and complete))
        rows.append(("longest page timer gap meanwhile (ms)", f"{gap:.0f}", "-", "", "", None))
    return rows


def print_table(rows, names):
    header = ("", *names, "shell vs bare", "target", "")
    table = [header] + [(*row[:5], "" if row[5] is None else ("met" if row[5] else "MISSED"))
                        for row in rows]
    widths = [max(len(str(line[i])) for line in table) for i in range(len(header))]
    for line in table:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(line, widths)).rstrip())


# --- set-up ----------------------------------------------------------------------------------

def cache_value(build, name):
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(name + ":"):
            return line.split("=", 1)[1]
    return ""


def prepare_build(build, targets):
    ca = ROOT / "build" / "dev-ca"
    subprocess.run(["bash", str(ROOT / "scripts" / "dev-ca.sh"), str(ca)], check=True)
    if not (build / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DRUVO_BUILD_TESTS=OFF",
                        "-DSERVICE_HOST=localhost", "-DDEV_SERVICE_PORT=8443",
                        f"-DDEV_CA_CERT={ca / 'ca.pem'}"], check=True, stdout=subprocess.DEVNULL)
    if cache_value(build, "SERVICE_HOST") != "localhost" or not cache_value(build, "DEV_SERVICE_PORT"):
        sys.exit(f"{build} is not a development build on localhost; see the README")
    for target in targets:
        subprocess.run(["cmake", "--build", str(build), "-j", str(os.cpu_count() or 2),
                        "--target", target], check=True, stdout=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=ROOT / "build" / "dev",
                        help="development build folder (default: build/dev)")
    parser.add_argument("--runs", type=int, default=11, help="start-up runs of each program")
    parser.add_argument("--settle", type=float, default=3.0,
                        help="seconds after the load event before memory is read")
    parser.add_argument("--bridge-runs", type=int, default=3)
    parser.add_argument("--batches", type=int, default=30)
    parser.add_argument("--per-batch", type=int, default=1000)
    parser.add_argument("--events", type=int, default=50000, help="events per event-rate run")
    parser.add_argument("--skip", action="append", default=[],
                        choices=["startup", "round-trip", "events"])
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    build = args.build.resolve()

    if not args.inside:
        prepare_build(build, ["ruvo_app", "bare_webview", "bench_events"])
        # A private X server and session bus: no running instance or desktop gets in the way.
        command = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -nolisten tcp",
                   "dbus-run-session", "--", sys.executable, __file__, "--inside", *sys.argv[1:]]
        sys.exit(subprocess.call(command))

    become_subreaper()
    port = int(cache_value(build, "DEV_SERVICE_PORT"))
    ca = ROOT / "build" / "dev-ca"
    url = f"https://localhost:{port}/dashboard"
    shell = Program("ruvo_app", [str(build / "app" / "ruvo_app")])
    bare = Program("bare_webview", [str(build / "bench" / "bare_webview"), url,
                                    str(ca / "server.pem")])
    emitter = Program("bench_events", [str(build / "bench" / "bench_events")])
    programs = [shell, bare]

    server = start_service(port, ca)
    log_path = build / "bench-programs.log"
    results = {"url": url, "runs": args.runs, "settle_s": args.settle}
    with open(log_path, "w") as log:
        startup = round_trip = events = None
        if "startup" not in args.skip:
            print("start-up and memory:", file=sys.stderr)
            startup = measure_startup(programs, server, log, args.runs, args.settle)
        if "round-trip" not in args.skip:
            print("bridge round trip:", file=sys.stderr)
            round_trip = measure_round_trip(programs, server, log, args.bridge_runs,
                                            args.batches, args.per_batch)
        if "events" not in args.skip:
            print("event rate:", file=sys.stderr)
            events = measure_events(emitter, server, log, args.bridge_runs, args.events)
    server.shutdown()

    results.update(startup=startup, round_trip=round_trip, events=events)
    out = build / "bench-results.json"
    out.write_text(json.dumps(results, indent=1))
    if startup:
        print_table(summarize(startup, round_trip, events, [p.name for p in programs]),
                    [p.name for p in programs])
    print(f"\nAll samples: {out}; the programs' output: {log_path}")


if __name__ == "__main__":
    main()
