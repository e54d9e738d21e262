#!/usr/bin/env python3
"""Start-up time, memory and page-bridge speed of ruvo_app against a bare WebKitGTK window.

The bare program runs twice: at the engine's defaults, and with the shell's own engine settings
(--shell-settings), so that what the shell costs beyond its settings shows apart from what the
settings save. All of them open the same start URL, served by this script over HTTPS on 127.0.0.1 with the
development certificate, in turns, each with empty per-user folders:

- start-up: from starting the process to the page's load event, as the page reports it;
- memory: PSS of the process and all its descendants (WebKit's web and network processes),
  read from /proc/<pid>/smaps_rollup a few seconds after the load event;
- round trip: sequential page calls that answer at once (ruvo_app: "open_external_url" without
  a URL, and the admitted key "plugin:event|unlisten" for no listener; bare: a script message
  with reply);
- event rate: events emitted by the shell as fast as it can, counted by a page listener,
  using bench_events, the shell built with one more page command that emits them.

Runs under its own Xvfb and session bus. By default on a development build (SERVICE_HOST=localhost
with DEV_SERVICE_PORT and DEV_CA_CERT; it makes build/dev as the run command does if none is
given). With --production (root only) it measures what a user's start looks like instead: a
production build (default port, no development CA) in a private network and mount namespace,
where the service host resolves to 127.0.0.1, this script serves port 443, and the system's CA
bundle is a benchmark CA that both programs trust the ordinary way.
"""

import argparse
import base64
import ctypes
import json
import os
import queue
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "scripts" / "demo"))
sys.path.insert(0, str(ROOT / "scripts"))
sys.path.insert(0, str(ROOT / "bench"))

import demo_service  # noqa: E402
import pages  # noqa: E402
from process_tree import process_tree, stop_child  # noqa: E402

EMIT_COMMAND = "bench_emit_events"
PACED_RATE = 10000
# A window that answers within this time still feels immediate.
RESPONDING_MS = 100
BENCH_EVENT = "bench-tick"


# --- the service both programs open ------------------------------------------------------------

class Turns:
    """Grants round-trip batches to the two pages in a fixed order, one at a time."""

    def __init__(self, schedule):
        self.schedule = schedule
        self.index = 0
        self.samples = {who: [] for who in set(schedule)}
        self.condition = threading.Condition()

    def _current(self):
        return self.schedule[self.index] if self.index < len(self.schedule) else None

    def wait(self, who):
        """True when it is `who`'s turn; False once the schedule is over."""
        with self.condition:
            self.condition.wait_for(lambda: self._current() in (who, None), timeout=600)
            return self._current() == who

    def finish(self, sample):
        with self.condition:
            if self._current() == sample.get("who"):
                self.samples[sample["who"]].append(sample)
                self.index += 1
                self.condition.notify_all()

    def over(self, timeout):
        with self.condition:
            return self.condition.wait_for(lambda: self._current() is None, timeout=timeout)


class BenchHandler(demo_service.DemoHandler):
    def do_GET(self):
        path, _, query = self.path.partition("?")
        if path == "/dashboard":
            self.server.page_requested_at = time.time()
            body = self.server.page().encode()
            self._send(200, body, "text/html; charset=utf-8", True, {"Cache-Control": "no-store"})
        elif path == "/bench/turn":
            go = self.server.turns.wait(query.removeprefix("who="))
            self._send(200, json.dumps({"done": not go}).encode(), "application/json", True,
                       {"Cache-Control": "no-store"})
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
        if report.get("kind") == "batch":
            self.server.turns.finish(report)
        else:
            self.server.reports.put(report)


def dashboard_with(reporter):
    html = (demo_service.SITE / "dashboard.html").read_text()
    # The demo's own script calls the bridge; both programs get the same page without it.
    return html.replace('<script src="/demo.js" defer></script>', reporter)


def dashboard_with_load_reporter():
    return dashboard_with(pages.LOAD_REPORTER)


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


def pss_kib(pid):
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith("Pss:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def process_role(pid, root):
    """Which part of a WebKit program the process is: the program itself, or its web or
    network process (or another helper, by name)."""
    if pid == root:
        return "program"
    name = process_name(pid)
    for prefix, role in (("WebKitWebProces", "web process"),
                         ("WebKitNetworkPr", "network process")):
        if name.startswith(prefix):
            return role
    return name


def pss_by_role(tree, root):
    roles = {}
    for pid in tree:
        role = process_role(pid, root)
        roles[role] = roles.get(role, 0) + pss_kib(pid)
    return roles


def pss_by_mapping(pid):
    """{mapping: PSS in KiB} of one process from /proc/<pid>/smaps: a file's mappings under its
    name, the rest as [heap], [stack] or [anonymous]."""
    mappings = {}
    name = None
    try:
        lines = Path(f"/proc/{pid}/smaps").read_text().splitlines()
    except OSError:
        return mappings
    for line in lines:
        fields = line.split()
        if fields and "-" in fields[0] and len(fields) >= 5 and ":" not in fields[0]:
            name = Path(fields[5]).name if len(fields) > 5 and fields[5].startswith("/") \
                else (fields[5] if len(fields) > 5 else "[anonymous]")
        elif fields and fields[0] == "Pss:" and name is not None:
            mappings[name] = mappings.get(name, 0) + int(fields[1])
    return mappings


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
    stop_child(process)
    reap_children()


class Program:
    def __init__(self, name, command, traced=False):
        self.name = name
        self.command = command
        self.traced = traced

    def start(self, log):
        home = Path(tempfile.mkdtemp(prefix=f"bench-{self.name}-"))
        env = dict(os.environ, XDG_CONFIG_HOME=str(home / "config"),
                   XDG_CACHE_HOME=str(home / "cache"), XDG_DATA_HOME=str(home / "data"))
        if self.traced:
            env["RUVO_STARTUP_TRACE"] = str(home / "startup-trace")
        for folder in ("config", "cache", "data"):
            (home / folder).mkdir()
        started = time.time()
        command = [part.replace("{home}", str(home)) for part in self.command]
        process = subprocess.Popen(command, env=env, stdout=log, stderr=log,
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
            report["pss_by_role"] = pss_by_role(tree, process.pid)
            report["pss_kib"] = sum(report["pss_by_role"].values())
            report["processes"] = sorted(process_name(pid) for pid in tree)
            if SMAPS:
                report["pss_by_mapping"] = {process_role(pid, process.pid): pss_by_mapping(pid)
                                            for pid in tree}
        if "at" in report:
            report["startup_ms"] = report["at"] - started * 1000
            # Where the time goes: before the page is asked for, and loading it.
            report["page_request_ms"] = (server.page_requested_at - started) * 1000
            report["loading_ms"] = report["startup_ms"] - report["page_request_ms"]
            if report.get("phases"):
                report["parsed_ms"] = report["phases"]["domInteractive"]
        if program.traced:
            report["steps"] = read_steps(home / "startup-trace", started)
        return report
    finally:
        stop_tree(process)
        shutil.rmtree(home, ignore_errors=True)


def read_steps(trace, started):
    """A traced program's start-up steps: {step: [start after launch, main-thread time]} in ms."""
    steps = {}
    try:
        lines = trace.read_text().splitlines()
    except OSError:
        return steps
    for line in lines:
        name, wall_start, duration = line.rsplit(" ", 2)
        steps[name] = [float(wall_start) - started * 1000, float(duration)]
    return steps


def drain(reports):
    while True:
        try:
            reports.get_nowait()
        except queue.Empty:
            return


# --- the measurements ------------------------------------------------------------------------

def alternating(programs, runs):
    """(round, program) for `runs` rounds, the programs in turn and in the other order every
    second round, so that neither always runs right after the other."""
    for run in range(runs):
        for program in programs if run % 2 == 0 else reversed(programs):
            yield run, program


def measure_startup(programs, server, log, runs, settle):
    results = {program.name: [] for program in programs}
    server.page = dashboard_with_load_reporter
    for program in programs:  # warm the file cache, not counted
        run_once(program, server, log, "load", 60, settle=0)
    for run, program in alternating(programs, runs):
        report = run_once(program, server, log, "load", 60, settle=settle)
        results[program.name].append(report)
        print(f"  run {run + 1}/{runs} {program.name}: {report['startup_ms']:.0f} ms, "
              f"{report['pss_kib'] / 1024:.1f} MiB in {len(report['processes'])} processes",
              file=sys.stderr, flush=True)
    return results


def measure_long_session(programs, server, log, runs, settle):
    """PSS of each program's process tree after a long busy session on the dashboard."""
    page = dashboard_with(pages.long_session_reporter())
    server.page = lambda: page
    results = {program.name: [] for program in programs}
    for run, program in alternating(programs, runs):
        report = run_once(program, server, log, "session", 300, settle=settle)
        results[program.name].append(report)
        print(f"  long session {run + 1}/{runs} {program.name}: "
              f"{report['pss_kib'] / 1024:.1f} MiB", file=sys.stderr, flush=True)
    return results


def measure_round_trip(shell, bare, server, log, runs, batches, per_batch):
    """Both programs at once, taking turns batch by batch (shell, bare, bare, shell, ...)."""
    server.page = lambda page=pages.round_trip_page(per_batch): page
    results = {shell.name: [], bare.name: []}
    for run in range(runs):
        schedule = []
        for i in range(batches):
            schedule += ["shell", "bare"] if i % 2 == 0 else ["bare", "shell"]
        server.turns = Turns(schedule)
        drain(server.reports)
        started = [program.start(log) for program in (shell, bare)]
        try:
            checks = {}
            while len(checks) < 2:
                report = next_report(server, "ready", 120)
                checks[report["who"]] = report["check"]
            if not server.turns.over(timeout=600):
                raise TimeoutError("the round-trip batches did not finish")
        finally:
            for process, _, home in started:
                stop_tree(process)
                shutil.rmtree(home, ignore_errors=True)
        for who, program in (("shell", shell), ("bare", bare)):
            samples = server.turns.samples[who]
            figures = {key: statistics.median(sample[key] for sample in samples)
                       for key in samples[0] if key.endswith("ms")}
            results[program.name].append({**figures, "check": checks[who],
                                          "batches": len(samples), "per_batch": per_batch})
        print(f"  round trip {run + 1}/{runs}: {shell.name} "
              f"{results[shell.name][-1]['ms'] * 1000:.0f} us, {bare.name} "
              f"{results[bare.name][-1]['ms'] * 1000:.0f} us", file=sys.stderr, flush=True)
    return results


def measure_events(program, server, log, runs, count, per_second):
    page = pages.event_rate_page(count, EMIT_COMMAND, BENCH_EVENT, per_second)
    server.page = lambda: page
    results = []
    for run in range(runs):
        report = run_once(program, server, log, "events", 300)
        results.append(report)
        print(f"  events {run + 1}/{runs}, {'paced' if per_second else 'flood'}: "
              f"{report['received']}/{report['count']} at {report['per_second']:.0f}/s, "
              f"longest waits: page timer {report['longest_timer_gap_ms']:.0f} ms, main thread "
              f"{report['emitter']['longest_main_thread_wait_ms']:.0f} ms",
              file=sys.stderr, flush=True)
    return results


# Whether each memory sample also records PSS by mapping (--smaps).
SMAPS = False


def mapping_differences(shell_reports, other_reports, top=10):
    """The mappings whose PSS differs most between the two programs, per process role: the
    medians of the differences within rounds, in MiB."""
    lines = []
    pairs = [(a["pss_by_mapping"], b["pss_by_mapping"]) for a, b in
             zip(shell_reports, other_reports) if "pss_by_mapping" in a and "pss_by_mapping" in b]
    if not pairs:
        return lines
    for role in ("program", "web process", "network process"):
        names = set()
        for a, b in pairs:
            names |= set(a.get(role, {})) | set(b.get(role, {}))
        differences = {name: statistics.median(
            (a.get(role, {}).get(name, 0) - b.get(role, {}).get(name, 0)) / 1024
            for a, b in pairs) for name in names}
        biggest = sorted(differences.items(), key=lambda item: -abs(item[1]))[:top]
        lines.append(f"  {role}: " + ", ".join(f"{name} {more:+.2f}" for name, more in biggest
                                               if abs(more) >= 0.05))
    return lines


# What the shell may cost over the bare program: a development build pays for its extra TLS
# round alike on both sides; a production build is held to nearly nothing.
TARGETS = {False: {"startup": 1.05, "pss_mib": 10.0, "session_mib": None},
           True: {"startup": 1.02, "pss_mib": 4.0, "session_mib": 0.0}}
# Against the bare program with the shell's own engine settings, what is left is the shell's own
# cost, and that is held tighter still.
LIKE_FOR_LIKE = "bare_shell_settings"
LIKE_TARGETS = {"startup": 1.01, "pss_mib": 2.0, "session_mib": 0.0}


def summarize(startup, round_trip, events, names, session=None, production=False):
    shell, bare = names
    target = TARGETS[production]
    rows = []

    def median_of(reports, key, scale=1.0):
        return statistics.median(r[key] for r in reports) * scale

    def paired(key, compare, other=bare):
        # The runs of one round are neighbours in time, so they share the machine's load;
        # comparing within rounds keeps the drift of that load out of the figure.
        return statistics.median(compare(a[key], b[key])
                                 for a, b in zip(startup[shell], startup[other]))

    if startup:
        start_shell = median_of(startup[shell], "startup_ms")
        start_bare = median_of(startup[bare], "startup_ms")
        ratio = paired("startup_ms", lambda a, b: a / b)
        rows.append(("start-up to load event (ms)", f"{start_shell:.0f}", f"{start_bare:.0f}",
                     f"x {ratio:.3f}", f"<= x {target['startup']:.2f}",
                     ratio <= target["startup"]))
        request_shell = median_of(startup[shell], "page_request_ms")
        request_bare = median_of(startup[bare], "page_request_ms")
        rows.append(("  of which until the page is requested (ms)", f"{request_shell:.0f}",
                     f"{request_bare:.0f}", f"{paired('page_request_ms', lambda a, b: a - b):+.0f} ms",
                     "", None))
        rows.append(("  and from the request to the load event (ms)",
                     f"{median_of(startup[shell], 'loading_ms'):.0f}",
                     f"{median_of(startup[bare], 'loading_ms'):.0f}",
                     f"{paired('loading_ms', lambda a, b: a - b):+.0f} ms", "", None))
        pss_shell = median_of(startup[shell], "pss_kib", 1 / 1024)
        pss_bare = median_of(startup[bare], "pss_kib", 1 / 1024)
        more = paired("pss_kib", lambda a, b: (a - b) / 1024)
        rows.append(("PSS of the process tree (MiB)", f"{pss_shell:.1f}", f"{pss_bare:.1f}",
                     f"{more:+.1f} MiB", f"<= {target['pss_mib']:+.0f} MiB",
                     more <= target["pss_mib"]))
        rows += role_rows(startup[shell], startup[bare])
        if startup.get(LIKE_FOR_LIKE):
            like = startup[LIKE_FOR_LIKE]
            ratio = paired("startup_ms", lambda a, b: a / b, LIKE_FOR_LIKE)
            rows.append(("bare with the shell's settings: start-up to load event (ms)",
                         f"{start_shell:.0f}", f"{median_of(like, 'startup_ms'):.0f}",
                         f"x {ratio:.3f}", f"<= x {LIKE_TARGETS['startup']:.2f}",
                         ratio <= LIKE_TARGETS["startup"]))
            rows.append(("  of which until the page is requested (ms)", f"{request_shell:.0f}",
                         f"{median_of(like, 'page_request_ms'):.0f}",
                         f"{paired('page_request_ms', lambda a, b: a - b, LIKE_FOR_LIKE):+.0f} ms",
                         "", None))
            rows.append(("  and from the request to the load event (ms)",
                         f"{median_of(startup[shell], 'loading_ms'):.0f}",
                         f"{median_of(like, 'loading_ms'):.0f}",
                         f"{paired('loading_ms', lambda a, b: a - b, LIKE_FOR_LIKE):+.0f} ms",
                         "", None))
            if all("parsed_ms" in r for r in startup[shell] + like):
                # The page scripts run at document start, before the document is parsed.
                rows.append(("  the document parsed, from the navigation's start (ms)",
                             f"{median_of(startup[shell], 'parsed_ms'):.0f}",
                             f"{median_of(like, 'parsed_ms'):.0f}",
                             f"{paired('parsed_ms', lambda a, b: a - b, LIKE_FOR_LIKE):+.0f} ms",
                             "", None))
            more = paired("pss_kib", lambda a, b: (a - b) / 1024, LIKE_FOR_LIKE)
            rows.append(("bare with the shell's settings: PSS of the process tree (MiB)",
                         f"{pss_shell:.1f}", f"{median_of(like, 'pss_kib', 1 / 1024):.1f}",
                         f"{more:+.1f} MiB", f"<= {LIKE_TARGETS['pss_mib']:+.0f} MiB",
                         more <= LIKE_TARGETS["pss_mib"]))
            rows += role_rows(startup[shell], like)
        if startup.get("chromium"):
            chromium = startup["chromium"]
            faster = paired("startup_ms", lambda a, b: a / b, "chromium")
            rows.append(("Chromium in app mode: start-up to load event (ms)", f"{start_shell:.0f}",
                         f"{median_of(chromium, 'startup_ms'):.0f}", f"x {faster:.3f} of it",
                         "< x 1", faster < 1))
            less = paired("pss_kib", lambda a, b: (a - b) / 1024, "chromium")
            rows.append(("Chromium in app mode: PSS of the process tree (MiB)", f"{pss_shell:.1f}",
                         f"{median_of(chromium, 'pss_kib', 1 / 1024):.1f}", f"{less:+.1f} MiB",
                         "", None))
        rows += step_rows(startup[shell], startup.get(LIKE_FOR_LIKE, []))
    if session:
        pss_shell = statistics.median(r["pss_kib"] for r in session[shell]) / 1024
        pss_bare = statistics.median(r["pss_kib"] for r in session[bare]) / 1024
        more = statistics.median((a["pss_kib"] - b["pss_kib"]) / 1024
                                 for a, b in zip(session[shell], session[bare]))
        limit = target["session_mib"]
        rows.append(("PSS after a long session (MiB)", f"{pss_shell:.1f}", f"{pss_bare:.1f}",
                     f"{more:+.1f} MiB", "" if limit is None else f"<= {limit:+.0f} MiB",
                     None if limit is None else more <= limit))
        rows += role_rows(session[shell], session[bare])
        if session.get(LIKE_FOR_LIKE):
            like = session[LIKE_FOR_LIKE]
            more = statistics.median((a["pss_kib"] - b["pss_kib"]) / 1024
                                     for a, b in zip(session[shell], like))
            rows.append(("bare with the shell's settings: PSS after a long session (MiB)",
                         f"{pss_shell:.1f}",
                         f"{statistics.median(r['pss_kib'] for r in like) / 1024:.1f}",
                         f"{more:+.1f} MiB", f"<= {LIKE_TARGETS['session_mib']:+.0f} MiB",
                         more <= LIKE_TARGETS["session_mib"]))
            rows += role_rows(session[shell], like)
    if round_trip:
        def ratio_of(key):
            return statistics.median(a[key] / b["ms"]
                                     for a, b in zip(round_trip[shell], round_trip[bare]))

        rt_shell = median_of(round_trip[shell], "ms", 1000)
        rt_bare = median_of(round_trip[bare], "ms", 1000)
        ratio = ratio_of("ms")
        rows.append(("round trip, open_external_url (us)", f"{rt_shell:.0f}", f"{rt_bare:.0f}",
                     f"x {ratio:.2f}", "<= x 1.25", ratio <= 1.25))
        rt_admitted = median_of(round_trip[shell], "admitted_key_ms", 1000)
        rows.append(("round trip, plugin:event|unlisten (us)", f"{rt_admitted:.0f}",
                     f"{rt_bare:.0f}", f"x {ratio_of('admitted_key_ms'):.2f}", "", None))
    for label, reports in events.items():
        rate = statistics.median(r["per_second"] for r in reports)
        complete = all(r["received"] == r["count"] and r["in_order"] for r in reports)
        gap = statistics.median(r["longest_timer_gap_ms"] for r in reports)
        wait = statistics.median(r["emitter"]["longest_main_thread_wait_ms"] for r in reports)
        paced = reports[0]["paced_per_second"]
        responding = max(gap, wait) <= RESPONDING_MS
        rows.append((f"events reaching a listener, {label} (/s)", f"{rate:.0f}", "-",
                     "all, in order" if complete else "LOST OR REORDERED",
                     ">= 10000" if paced else "", (rate >= 0.99 * paced and complete and
                                                   responding) if paced else None))
        quiet_gap = statistics.median(r["quiet_longest_timer_gap_ms"] for r in reports)
        quiet_wait = statistics.median(r["emitter"]["quiet_longest_main_thread_wait_ms"]
                                       for r in reports)
        rows.append(("  longest wait: page timer / main thread (ms)", f"{gap:.0f} / {wait:.0f}",
                     "-", f"idle: {quiet_gap:.0f} / {quiet_wait:.0f}",
                     f"<= {RESPONDING_MS}" if paced else "", None))
    return rows


def role_rows(shell_reports, bare_reports):
    """The PSS of each process of the two trees, so a difference can be placed."""
    rows = []
    pairs = [(a, b) for a, b in zip(shell_reports, bare_reports)
             if "pss_by_role" in a and "pss_by_role" in b]
    if not pairs:
        return rows
    for role in ("program", "web process", "network process"):
        shell = statistics.median(a["pss_by_role"].get(role, 0) for a, _ in pairs) / 1024
        bare = statistics.median(b["pss_by_role"].get(role, 0) for _, b in pairs) / 1024
        more = statistics.median((a["pss_by_role"].get(role, 0) - b["pss_by_role"].get(role, 0))
                                 / 1024 for a, b in pairs)
        rows.append((f"  of which the {role}", f"{shell:.1f}", f"{bare:.1f}",
                     f"{more:+.1f} MiB", "", None))
    return rows


# The steps as the shell takes them; those inside another are indented under it. The bare
# program traces the ones it shares (gtk, website data, view, load request) and its "window",
# the window it builds before its view.
STEP_ORDER = [("configuration", 0), ("gtk", 0), ("website data", 0), ("bus name", 0),
              ("worker pool", 0), ("services", 0), ("window", 0), ("view", 1), ("bridge", 1),
              ("page scripts", 1), ("load request", 1), ("tray", 0), ("menu", 0), ("updater", 0)]


def step_rows(reports, like_reports):
    """Median start (after launch) and main-thread time of each step of the shell, and of the
    bare program with the shell's settings beside it."""
    def median_step(reports, name):
        samples = [r["steps"][name] for r in reports if name in r.get("steps", {})]
        if not samples:
            return ""
        at = statistics.median(sample[0] for sample in samples)
        took = statistics.median(sample[1] for sample in samples)
        return f"{at:.1f} / {took:.2f}"

    if not any(r.get("steps") for r in reports):
        return []
    rows = [("steps on the main thread: starts at / takes (ms); beside it, the bare program "
             "with the shell's settings", "", "", "", "", None)]
    for name, depth in STEP_ORDER:
        shell = median_step(reports, name)
        if shell:
            rows.append((f"  {'  ' * depth}{name}", shell, median_step(like_reports, name), "", "",
                         None))
    return rows


def print_table(rows, names):
    header = ("", *names, "shell vs bare", "target", "")
    table = [header] + [(*row[:5], "" if row[5] is None else ("met" if row[5] else "MISSED"))
                        for row in rows]
    widths = [max(len(str(line[i])) for line in table) for i in range(len(header))]
    for line in table:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(line, widths)).rstrip())


# --- set-up ----------------------------------------------------------------------------------

def chromium_app(url, ca):
    """Chromium as a user starts a web app in its own window, with a fresh profile. It keeps
    its own list of trusted roots, so it is told to accept the benchmark server's key."""
    spki = subprocess.run(
        "openssl x509 -pubkey -noout -in server.pem | openssl pkey -pubin -outform der"
        " | openssl dgst -sha256 -binary | base64", shell=True, cwd=ca, check=True,
        capture_output=True, text=True).stdout.strip()
    command = ["chromium", f"--app={url}", "--user-data-dir={home}/chromium", "--no-first-run",
               "--no-default-browser-check", "--password-store=basic", "--window-size=1280,800",
               f"--ignore-certificate-errors-spki-list={spki}"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")  # Chromium refuses to run its sandbox as root
    return Program("chromium", command)


def cache_value(build, name):
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(name + ":"):
            return line.split("=", 1)[1]
    return ""


DEV_CA = ROOT / "build" / "dev-ca"
BENCH_CA = ROOT / "build" / "bench-ca"


def prepare_build(build, targets, production):
    if production:
        if not (build / "CMakeCache.txt").exists():
            # The production defaults, except that the update check asks this script's server,
            # with a public key of its own (a production build must name one).
            key = base64.b64encode(
                (ROOT / "tests/fixtures/production-key/ruvo.pub").read_bytes()).decode()
            subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DRUVO_BUILD_TESTS=OFF",
                            "-DUPDATE_ENDPOINT=https://127.0.0.1/releases/latest.json",
                            f"-DUPDATE_PUBLIC_KEY={key}"],
                           check=True, stdout=subprocess.DEVNULL)
        if cache_value(build, "DEV_SERVICE_PORT") or cache_value(build, "DEV_CA_CERT"):
            sys.exit(f"{build} is a development build; --production needs the default port "
                     "and no development CA")
        host = cache_value(build, "SERVICE_HOST")
        subprocess.run(["bash", str(ROOT / "scripts" / "dev-ca.sh"), str(BENCH_CA), host],
                       check=True)
    else:
        subprocess.run(["bash", str(ROOT / "scripts" / "dev-ca.sh"), str(DEV_CA)], check=True)
        if not (build / "CMakeCache.txt").exists():
            subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DRUVO_BUILD_TESTS=OFF",
                            "-DSERVICE_HOST=localhost", "-DDEV_SERVICE_PORT=8443",
                            f"-DDEV_CA_CERT={DEV_CA / 'ca.pem'}"], check=True,
                           stdout=subprocess.DEVNULL)
        if (cache_value(build, "SERVICE_HOST") != "localhost"
                or not cache_value(build, "DEV_SERVICE_PORT")):
            sys.exit(f"{build} is not a development build on localhost; see docs/contributing.md")
    for target in targets:
        subprocess.run(["cmake", "--build", str(build), "-j", str(os.cpu_count() or 2),
                        "--target", target], check=True, stdout=subprocess.DEVNULL)


def enter_production_namespace(build):
    """Inside a fresh network and mount namespace (this process is its first): the loopback
    interface up, the service host on 127.0.0.1, and the benchmark CA as the system's bundle.
    Nothing outside the namespace sees any of it, and it all ends with the run."""
    # Name lookups leave out IPv4 answers on a machine without a non-loopback IPv4 address
    # (AI_ADDRCONFIG), so a pair of virtual interfaces gives the namespace one.
    for command in (["link", "set", "lo", "up"],
                    ["link", "add", "bench0", "type", "veth", "peer", "name", "bench1"],
                    ["addr", "add", "10.253.0.1/30", "dev", "bench0"],
                    ["link", "set", "bench0", "up"], ["link", "set", "bench1", "up"]):
        subprocess.run(["ip", *command], check=True)
    host = cache_value(build, "SERVICE_HOST")
    work = Path(tempfile.mkdtemp(prefix="bench-namespace-"))
    (work / "hosts").write_text(f"127.0.0.1 localhost {host}\n::1 localhost\n")
    bundle = Path("/etc/ssl/certs/ca-certificates.crt")
    for replacement, target in ((work / "hosts", Path("/etc/hosts")),
                                (BENCH_CA / "ca.pem", bundle)):
        subprocess.run(["mount", "--bind", str(replacement), str(target)], check=True)


def enter_bench_environment(args, build, targets, script):
    """Returns inside the benchmark's own Xvfb and session bus (and, with --production, its
    private namespace); the outer invocations build what is needed, start the inner ones and
    exit with their status. `args` needs --production, --inside and --namespace."""
    forwarded = [arg for arg in sys.argv[1:] if arg != "--namespace"]
    if not args.inside and not args.namespace:
        prepare_build(build, targets, args.production)
        if args.production:
            if os.geteuid() != 0:
                sys.exit("--production needs root, for its private network and mount namespace")
            sys.exit(subprocess.call(["unshare", "--net", "--mount", "--", sys.executable,
                                      script, "--namespace", *forwarded]))
    if not args.inside:
        if args.namespace:
            enter_production_namespace(build)
        # A private X server and session bus: no running instance or desktop gets in the way.
        # A runtime folder of its own too, which every desktop session has (the launcher finds
        # the running instance's lock there).
        command = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -nolisten tcp",
                   "dbus-run-session", "--", sys.executable, script, "--inside", *forwarded]
        runtime = tempfile.mkdtemp(prefix="bench-runtime-")
        sys.exit(subprocess.call(command, env=dict(os.environ, XDG_RUNTIME_DIR=runtime)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path,
                        help="build folder (default: build/dev, or build/bench-production "
                        "with --production)")
    parser.add_argument("--production", action="store_true",
                        help="a production build on port 443 with system trust, in a private "
                        "network and mount namespace (needs root)")
    parser.add_argument("--runs", type=int, default=15, help="start-up runs of each program")
    parser.add_argument("--settle", type=float, default=3.0,
                        help="seconds after the load event before memory is read")
    parser.add_argument("--bridge-runs", type=int, default=3,
                        help="round-trip and event-rate runs")
    parser.add_argument("--batches", type=int, default=30)
    parser.add_argument("--per-batch", type=int, default=1000)
    parser.add_argument("--events", type=int, default=50000, help="events per event-rate run")
    parser.add_argument("--bare-server-cert", action="store_true",
                        help="bare program trusts the server certificate before its first load")
    parser.add_argument("--skip", action="append", default=[],
                        choices=["startup", "round-trip", "events", "long-session"])
    parser.add_argument("--session-runs", type=int, default=5,
                        help="long-session runs of each program")
    parser.add_argument("--chromium", action="store_true",
                        help="also time Chromium in app mode on the same page")
    parser.add_argument("--smaps", action="store_true",
                        help="record PSS by mapping too, and print where the programs differ")
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--namespace", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    global SMAPS
    SMAPS = args.smaps
    default_build = "bench-production" if args.production else "dev"
    build = (args.build or ROOT / "build" / default_build).resolve()

    enter_bench_environment(args, build, ["ruvo_app", "bare_webview", "bench_events"], __file__)

    become_subreaper()
    if args.production:
        port, ca = 443, BENCH_CA
        url = f"https://{cache_value(build, 'SERVICE_HOST')}/dashboard"
        # The system store trusts the server: one load, like a user's start.
        bare_tls = []
    else:
        port, ca = int(cache_value(build, "DEV_SERVICE_PORT")), DEV_CA
        url = f"https://localhost:{port}/dashboard"
        # Like a development build of the shell, the bare program learns of the development CA
        # from the first load's TLS error.
        bare_tls = (["--server-cert", str(ca / "server.pem")] if args.bare_server_cert
                    else ["--ca", str(ca / "ca.pem")])
    shell = Program("ruvo_app", [str(build / "app" / "ruvo_app")], traced=True)
    bare = Program("bare_webview", [str(build / "bench" / "bare_webview"), url, *bare_tls])
    like = Program(LIKE_FOR_LIKE, [str(build / "bench" / "bare_webview"), url, *bare_tls,
                                   "--shell-settings"], traced=True)
    emitter = Program("bench_events", [str(build / "bench" / "bench_events")])
    programs = [shell, bare]

    chromium = chromium_app(url, ca) if args.chromium else None
    server = start_service(port, ca)
    log_path = build / "bench-programs.log"
    # Other work on the machine shows in every figure; the load says how much there was.
    results = {"url": url, "production": args.production, "runs": args.runs, "settle_s": args.settle,
               "load_average_before": os.getloadavg()}
    with open(log_path, "w") as log:
        startup = round_trip = session = None
        events = {}
        if "startup" not in args.skip:
            print("start-up and memory:", file=sys.stderr)
            startup = measure_startup(programs + [like] + ([chromium] if chromium else []), server,
                                      log, args.runs, args.settle)
        if "long-session" not in args.skip:
            print("memory after a long session:", file=sys.stderr)
            session = measure_long_session(programs + [like], server, log, args.session_runs,
                                           args.settle)
        if "round-trip" not in args.skip:
            print("bridge round trip:", file=sys.stderr)
            round_trip = measure_round_trip(shell, bare, server, log, args.bridge_runs,
                                            args.batches, args.per_batch)
        if "events" not in args.skip:
            print("event rate:", file=sys.stderr)
            events = {
                "as fast as emitted": measure_events(emitter, server, log, args.bridge_runs,
                                                     args.events, 0),
                f"paced at {PACED_RATE}/s": measure_events(emitter, server, log,
                                                           args.bridge_runs, args.events,
                                                           PACED_RATE),
            }
    server.shutdown()

    results.update(startup=startup, long_session=session, round_trip=round_trip, events=events,
                   load_average_after=os.getloadavg())
    out = build / "bench-results.json"
    out.write_text(json.dumps(results, indent=1))
    if startup or session or round_trip or events:
        print_table(summarize(startup, round_trip, events, [p.name for p in programs], session,
                              args.production),
                    [p.name for p in programs])
    if SMAPS:
        for label, key in (("after the load", "startup"), ("after the long session",
                                                          "long_session")):
            reports = results.get(key) or {}
            for other in (LIKE_FOR_LIKE, bare.name):
                if reports.get(other):
                    print(f"\nPSS by mapping, {label}: ruvo_app minus {other} (MiB, medians "
                          "of the differences within rounds)")
                    print("\n".join(mapping_differences(reports[shell.name], reports[other])))
    print(f"\nLoad average before and after: {results['load_average_before'][0]:.1f}, "
          f"{results['load_average_after'][0]:.1f} on {os.cpu_count()} CPUs")
    print(f"All samples: {out}; the programs' output: {log_path}")


if __name__ == "__main__":
    main()
