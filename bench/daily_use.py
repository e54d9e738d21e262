#!/usr/bin/env python3
"""Reading, typing, coming back and a working day: ruvo_app against the bare WebKitGTK program
at its defaults and with the shell's engine settings, in alternating rounds.

- reading: a 300-page contract and a canvas page viewer, scrolled at a steady speed; frame
  intervals and dropped frames, as the page's animation frames see them and as the X server
  receives the window's paintings;
- typing: key presses sent through the X server into a 20,000-line contenteditable and a large
  textarea; from the press to the window's next painting, both on the X server's clock;
- coming back: the window hidden by its close button and brought back by the tray's
  "Abrir Ruvo" and by a second start of the program (the launcher ruvo_app, as the desktop
  entry starts it), to its next painting; a bare GTK program's
  start to its first painting beside it; and a warm start with website data and HTTP cache;
- working day: all three programs at once through a simulated day of service pages, documents,
  downloads and timers, with the PSS of each process tree sampled every simulated hour.

Same set-up as startup_memory.py: its own Xvfb and session bus, and with --production (root) a
production build in a private namespace.
"""

import argparse
import contextlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
sys.path.insert(0, str(ROOT / "tests" / "tray"))

import documents  # noqa: E402
import frames  # noqa: E402
import pages  # noqa: E402
import startup_memory as sm  # noqa: E402

PARTS = ["reading", "typing", "coming-back", "warm-start", "working-day"]
KEYS = "abcdefghijklmnopqrstuvwxyz"


class Handler(sm.BenchHandler):
    """The benchmark's service, with the documents' images, a download and a poll."""

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        routes = self.server.routes
        if path in routes:
            body, kind, headers = routes[path]
            self._send(200, body, kind, True, headers)
        elif path == "/day":
            query = dict(part.split("=", 1) for part in self.path.split("?", 1)[1].split("&"))
            body = self.server.day_page(query["who"], int(query["step"])).encode()
            self._send(200, body, "text/html; charset=utf-8", True, {"Cache-Control": "no-store"})
        else:
            super().do_GET()


def start_service(port, ca):
    server = sm.demo_service.make_server("127.0.0.1", port, str(ca / "server.pem"),
                                         str(ca / "server.key"), handler=Handler)
    server.reports = sm.queue.Queue()
    server.page = sm.dashboard_with_load_reporter
    figure = documents.figure_png()
    cached = {"Cache-Control": "max-age=86400"}
    server.routes = {
        "/bench/figure.png": (figure, "image/png", cached),
        "/bench/cached.js": (b"window.cachedScript = '" + b"x" * 300000 + b"';",
                             "text/javascript", cached),
        "/bench/cached.css": (b"body { --cached: 1; }" + b"/*" + b"c" * 100000 + b"*/",
                              "text/css", cached),
        "/bench/file": (os.urandom(2 * 1024 * 1024), "application/octet-stream",
                        {"Content-Disposition": 'attachment; filename="escrito.bin"',
                         "Cache-Control": "no-store"}),
        "/bench/poll": (b'{"unread": 3, "items": ["a", "b", "c"]}', "application/json",
                        {"Cache-Control": "no-store"}),
    }
    sm.threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# --- programs --------------------------------------------------------------------------------

def new_home(name):
    home = Path(tempfile.mkdtemp(prefix=f"bench-{name}-"))
    for folder in ("config", "cache", "data", "Descargas"):
        (home / folder).mkdir()
    # Downloads land in the home's own folder, whatever the program asks GLib for.
    (home / "config" / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Descargas"\n')
    return home


def launch(program, home, log):
    env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
               XDG_CACHE_HOME=str(home / "cache"), XDG_DATA_HOME=str(home / "data"))
    return subprocess.Popen(program.command, env=env, stdout=log, stderr=log,
                            stdin=subprocess.DEVNULL)


@contextlib.contextmanager
def started(log):
    """Yields `start(program, home=None)`, which launches the program in `home` (a new one,
    made here, when none is given) and returns (process, home). On leaving, an exception
    included, every program started through it is stopped with all its descendants, and the
    homes made here are removed: a failed round leaves nothing running."""
    processes, homes = [], []

    def start(program, home=None):
        if home is None:
            home = new_home(program.name)
            homes.append(home)
        processes.append(launch(program, home, log))
        return processes[-1], home

    try:
        yield start
    finally:
        for process in reversed(processes):
            sm.stop_tree(process)
        for home in homes:
            shutil.rmtree(home, ignore_errors=True)


def wall_to_server(watch, wall_ms):
    return watch.server_ms(wall_ms / 1000 - (time.time() - time.monotonic()))


# --- reading ---------------------------------------------------------------------------------

def measure_reading(programs, server, watch, log, rounds, seconds):
    common = pages._COMMON
    documents_by_name = {"contract": documents.contract(common, seconds=seconds),
                         "viewer": documents.viewer(common, seconds=seconds)}
    results = {doc: {p.name: [] for p in programs} for doc in documents_by_name}
    for doc, page in documents_by_name.items():
        server.page = lambda page=page: page
        for run, program in sm.alternating(programs, rounds):
            sm.drain(server.reports)
            with started(log) as start:
                mark = watch.mark()
                start(program)
                window = watch.window_mapped(mark)
                report = sm.next_report(server, "scroll", 120)
            times = report["frames"]
            painted = frames.frames_of(watch.damage_between(
                window, wall_to_server(watch, report["started_at"]),
                wall_to_server(watch, report["ended_at"])))
            result = {"page": frames.interval_figures(times), "x": frames.interval_figures(painted)}
            if report.get("draw_ms"):
                result["drawn"] = report["drawn"]
                result["draw_ms"] = statistics.median(report["draw_ms"])
            results[doc][program.name].append(result)
            print(f"  {doc} {run + 1}/{rounds} {program.name}: page {result['page']}, "
                  f"X {result['x']}", file=sys.stderr, flush=True)
    return results


# --- typing ----------------------------------------------------------------------------------

def measure_typing(programs, server, watch, log, rounds, keys, lines):
    common = pages._COMMON
    editors = {"contenteditable": documents.editable(common, keys, lines),
               "textarea": documents.textarea(common, keys, lines)}
    results = {name: {p.name: [] for p in programs} for name in editors}
    for name, page in editors.items():
        server.page = lambda page=page: page
        for run, program in sm.alternating(programs, rounds):
            sm.drain(server.reports)
            with started(log) as start:
                mark = watch.mark()
                start(program)
                window = watch.window_mapped(mark)
                ready = sm.next_report(server, "ready", 120)
                watch.send(f"focus {window:x}")
                watch.quiet(window)
                latencies = []
                for i in range(keys):
                    mark = watch.mark()
                    pressed = watch.key(KEYS[i % len(KEYS)])
                    painted, _ = watch.first_damage(window, mark, pressed)
                    latencies.append(painted - pressed)
                    # Each key alone: the next is pressed once the window has finished
                    # painting, at a moment not in step with the frame clock.
                    watch.quiet(window)
                    time.sleep((i % 5) * 0.013)
                page_side = sm.next_report(server, "typed", 30)["latencies"]
            result = {"x": frames.percentiles(latencies), "page": frames.percentiles(page_side),
                      "focused": ready["focused"]}
            results[name][program.name].append(result)
            print(f"  {name} {run + 1}/{rounds} {program.name}: X {result['x']}, "
                  f"page {result['page']}", file=sys.stderr, flush=True)
    return results


# --- coming back -----------------------------------------------------------------------------

def measure_coming_back(shell, bare_window, server, watch, log, times):
    from tray_host import TrayHost, menu_ids  # the tests' own tray host, as a panel acts

    host = TrayHost(os.environ["DBUS_SESSION_BUS_ADDRESS"])
    server.page = sm.dashboard_with_load_reporter
    sm.drain(server.reports)
    results = {"tray": [], "launcher": [], "launcher_exit": [], "bare_window": []}
    with contextlib.ExitStack() as stack:
        stack.callback(host.leave)
        start = stack.enter_context(started(log))
        mark = watch.mark()
        _, home = start(shell)
        window = watch.window_mapped(mark)
        sm.next_report(server, "load", 60)
        _, service = host.wait_registration()
        menu_path = host.item_property(service, "Menu")
        open_id = menu_ids(host, service, menu_path)["Abrir Ruvo"]
        time.sleep(2)

        def hide():
            mark = watch.mark()
            watch.send(f"close {window:x}")
            watch.wait(lambda e: e[0] == "unmap" and e[1] == window, mark, 10)
            time.sleep(0.5)

        for run, way in sm.alternating(
                [sm.Program(w, []) for w in ("tray", "launcher", "bare_window")], times):
            way = way.name
            mark = watch.mark()
            if way == "tray":
                hide()
                mark = watch.mark()
                asked = time.monotonic()
                host.click(service, menu_path, open_id)
                painted, _ = watch.first_damage(window, mark, watch.server_ms(asked))
            elif way == "launcher":
                hide()
                mark = watch.mark()
                asked = time.monotonic()
                second, _ = start(shell, home)
                painted, _ = watch.first_damage(window, mark, watch.server_ms(asked))
                second.wait(10)
                results["launcher_exit"].append((time.monotonic() - asked) * 1000)
            else:
                asked = time.monotonic()
                other, _ = start(bare_window)
                shown = watch.window_mapped(mark)
                painted, _ = watch.first_damage(shown, mark, watch.server_ms(asked))
                sm.stop_tree(other)
            results[way].append(painted - watch.server_ms(asked))
            print(f"  coming back {run + 1}/{times} {way}: {results[way][-1]:.0f} ms",
                  file=sys.stderr, flush=True)
            time.sleep(0.5)
    return results


def warm_page():
    # The service's own resources come from the HTTP cache on a warm start; the page keeps a
    # draft in local storage and a session cookie, as the service does.
    return sm.dashboard_with(
        '<link rel="stylesheet" href="/bench/cached.css"><script src="/bench/cached.js"></script>'
        '<img src="/bench/figure.png?warm" width=300 height=166 alt="">'
        "<script>localStorage.setItem('borrador', 'x'.repeat(200000));"
        "document.cookie = 'sesion=abc; max-age=86400; secure';</script>" + pages.LOAD_REPORTER)


def measure_warm_start(programs, server, watch, log, rounds):
    page = warm_page()
    server.page = lambda: page
    results = {p.name: [] for p in programs}
    with contextlib.ExitStack() as stack:
        templates = {}
        for program in programs:
            templates[program.name] = new_home(program.name)
            stack.callback(shutil.rmtree, templates[program.name], ignore_errors=True)
            with started(log) as start:
                start(program, templates[program.name])
                sm.next_report(server, "load", 60)
                time.sleep(4)  # the engine writes its cache and storage shortly after the load
        for run, program in sm.alternating(programs, rounds):
            with (tempfile.TemporaryDirectory(prefix=f"bench-warm-{program.name}-") as copy,
                  started(log) as start):
                home = Path(copy) / "home"
                shutil.copytree(templates[program.name], home)
                sm.drain(server.reports)
                began = time.time()
                start(program, home)
                report = sm.next_report(server, "load", 60)
            results[program.name].append(report["at"] - began * 1000)
            print(f"  warm start {run + 1}/{rounds} {program.name}: "
                  f"{results[program.name][-1]:.0f} ms", file=sys.stderr, flush=True)
    return results


# --- a working day ---------------------------------------------------------------------------

DAY_KINDS = ["dashboard", "contract", "editor", "dashboard", "download", "viewer"]

DAY_SCRIPT = """
<script>
const params = new URLSearchParams(location.search);
const who = params.get('who') || (window.__RUVO__ ? 'shell' : 'bare');
const step = Number(params.get('step') || 0);
fetch('/bench/report', { method: 'POST', body: JSON.stringify({ kind: 'step', who, step }) });
// The day's timers, compressed: the service polls every 30 s and saves every 60 s.
const list = document.createElement('ul');
document.body.appendChild(list);
setInterval(async () => {
  const answer = await (await fetch('/bench/poll', { cache: 'no-store' })).json();
  const item = document.createElement('li');
  item.textContent = new Date().toISOString() + ' ' + answer.unread;
  list.prepend(item);
  while (list.children.length > 50) list.lastChild.remove();
}, %(poll_ms)d);
setInterval(() => localStorage.setItem('autosave', String(Date.now()).repeat(1000)), %(save_ms)d);
async function work() {
  await new Promise((resolve) => addEventListener('load', resolve));
  const kind = '%(kind)s';
  const end = performance.now() + %(step_ms)d;
  const el = document.scrollingElement;
  if (kind === 'editor') {
    document.getElementById('editor').focus();
    while (performance.now() < end) {
      document.execCommand('insertText', false, 'El arrendatario declara. ');
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  } else if (kind === 'download') {
    location.href = '/bench/file';
  }
  while (performance.now() < end) {
    el.scrollTop += 200;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  location.assign('/day?who=' + who + '&step=' + (step + 1));
}
if (%(done)s) {
  fetch('/bench/report', { method: 'POST', body: JSON.stringify({ kind: 'day-done', who }) });
} else {
  work();
}
</script>
"""


def day_pages(steps_per_hour, hours, step_seconds):
    simulated_step_s = 3600 / steps_per_hour
    poll_ms = max(20, int(step_seconds * 1000 * 30 / simulated_step_s))
    save_ms = poll_ms * 2
    total = steps_per_hour * hours
    contract = documents.contract(pages._COMMON, pages=100, seconds=0.1)
    viewer = documents.viewer(pages._COMMON, pages=60, seconds=0.1)
    editor = documents.editable(pages._COMMON, 10 ** 9, lines=5000)
    dashboard = sm.dashboard_with("")

    def page(who, step):
        kind = DAY_KINDS[step % len(DAY_KINDS)]
        base = {"contract": contract, "viewer": viewer, "editor": editor}.get(kind, dashboard)
        script = DAY_SCRIPT % {"poll_ms": poll_ms, "save_ms": save_ms, "kind": kind,
                               "step_ms": int(step_seconds * 1000),
                               "done": "true" if step >= total else "false"}
        return base.replace("</body>", script + "</body>")

    return page, total


def measure_working_day(programs, server, log, steps_per_hour, hours, step_seconds, url,
                        smaps=False):
    day_page, total = day_pages(steps_per_hour, hours, step_seconds)
    server.day_page = day_page
    server.page = lambda: day_page("", 0)
    sm.drain(server.reports)
    curve = {p.name: [] for p in programs}
    done = set()
    with started(log) as start:
        running = {program.name: start(program) for program in programs}
        began = time.monotonic()
        while len(done) < len(programs):
            report = server.reports.get(timeout=step_seconds * 20 + 60)
            who = report.get("who")
            name = {"shell": programs[0].name}.get(who, who)
            if name not in running:
                continue
            process = running[name][0]
            if report["kind"] == "day-done":
                done.add(name)
            elif report["kind"] == "step" and report["step"] % steps_per_hour == 0:
                tree = sm.process_tree(process.pid)
                roles = sm.pss_by_role(tree, process.pid)
                curve[name].append({"hour": report["step"] // steps_per_hour,
                                    "pss_kib": sum(roles.values()), "roles": roles,
                                    "at_s": time.monotonic() - began})
                if smaps:
                    curve[name][-1]["program_mappings"] = sm.pss_by_mapping(process.pid)
                print(f"  day {name} hour {report['step'] // steps_per_hour}: "
                      f"{sum(roles.values()) / 1024:.1f} MiB", file=sys.stderr, flush=True)
        time.sleep(10)
        for program in programs:
            process, home = running[program.name]
            roles = sm.pss_by_role(sm.process_tree(process.pid), process.pid)
            curve[program.name].append({"hour": "end + 10 s", "pss_kib": sum(roles.values()),
                                        "roles": roles})
            downloads = list((home / "Descargas").iterdir())
            curve[program.name][-1]["downloads"] = len(downloads)
    return curve


# --- tables ----------------------------------------------------------------------------------

def print_reading(results, names):
    for doc, by_program in results.items():
        print(f"\nScrolling, {doc}: frame intervals in ms (median / p95 / p99), dropped frames "
              "(median of rounds)")
        for source, label in (("page", "animation frames in the page"),
                              ("x", "paintings reaching the X server")):
            print(f"  {label}:")
            for name in names:
                runs = [r[source] for r in by_program[name]]
                if not runs:
                    continue
                med = {k: statistics.median(r[k] for r in runs)
                       for k in ("median", "p95", "p99", "dropped", "frames")}
                print(f"    {name:22} {med['median']:.1f} / {med['p95']:.1f} / {med['p99']:.1f}"
                      f"   {med['frames']:.0f} frames, {med['dropped']:.0f} dropped")
        draws = [r.get("draw_ms") for n in names for r in by_program[n] if r.get("draw_ms")]
        if draws:
            for name in names:
                d = [r["draw_ms"] for r in by_program[name] if r.get("draw_ms")]
                n = [r["drawn"] for r in by_program[name] if r.get("drawn")]
                print(f"    {name:22} page drawn in {statistics.median(d):.1f} ms, "
                      f"{statistics.median(n):.0f} pages drawn")


def print_typing(results, names):
    for editor, by_program in results.items():
        print(f"\nTyping, {editor}: key press to painted frame, ms (median / p95), "
              "medians of rounds")
        for name in names:
            runs = by_program[name]
            x = [r["x"] for r in runs]
            p = [r["page"] for r in runs]
            print(f"    {name:22} X server: {statistics.median(r['median'] for r in x):.1f} / "
                  f"{statistics.median(r['p95'] for r in x):.1f}   page (keydown to next "
                  f"frame): {statistics.median(r['median'] for r in p):.1f} / "
                  f"{statistics.median(r['p95'] for r in p):.1f}   focused: "
                  f"{all(r['focused'] for r in runs)}")


def print_coming_back(results):
    print("\nComing back: to the window's next painting, ms (median / p95 / n)")
    for way, samples in results.items():
        if samples:
            f = frames.percentiles(samples)
            print(f"    {way:22} {f['median']:.1f} / {f['p95']:.1f} / {f['n']}")


def print_warm(results, names):
    print("\nWarm start to the load event, ms (median), and ratio of the shell within rounds")
    shell = names[0]
    for name in names:
        line = f"    {name:22} {statistics.median(results[name]):.0f}"
        if name != shell:
            ratio = statistics.median(a / b for a, b in zip(results[shell], results[name]))
            line += f"   shell x {ratio:.3f}"
        print(line)


def print_day(curve, names):
    print("\nWorking day: PSS of the process tree, MiB, by simulated hour "
          "(program / web process / network process)")
    for name in names:
        cells = []
        for sample in curve[name]:
            r = sample["roles"]
            cells.append(f"{sample['hour']}: {sample['pss_kib'] / 1024:.1f} "
                         f"({r.get('program', 0) / 1024:.0f}/{r.get('web process', 0) / 1024:.0f}/"
                         f"{r.get('network process', 0) / 1024:.0f})")
        print(f"    {name:22} " + ", ".join(cells))
        if curve[name] and "downloads" in curve[name][-1]:
            print(f"    {'':22} downloads saved: {curve[name][-1]['downloads']}")
    shell = names[0]
    for other in names[1:]:
        differences = program_mapping_differences(curve[shell], curve[other])
        if differences:
            print(f"\n  The program's PSS by mapping, {shell} minus {other} (MiB, medians of "
                  "the hours from the second on): " + ", ".join(
                      f"{name} {kib / 1024:+.2f}" for name, kib in differences[:8]))


def program_mapping_differences(shell, other):
    """[(mapping, KiB)] where the programs differ most, from the hourly samples that carry
    their mappings, the first hour left out (the day has not settled)."""
    pairs = [(a["program_mappings"], b["program_mappings"]) for a, b in zip(shell, other)
             if "program_mappings" in a and "program_mappings" in b and a["hour"] >= 2]
    if not pairs:
        return []
    names = set().union(*(set(a) | set(b) for a, b in pairs))
    differences = [(name, statistics.median(a.get(name, 0) - b.get(name, 0) for a, b in pairs))
                   for name in names]
    return sorted((d for d in differences if abs(d[1]) >= 50), key=lambda d: -abs(d[1]))


# --- main ------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path)
    parser.add_argument("--production", action="store_true")
    parser.add_argument("--rounds", type=int, default=5, help="rounds of reading and typing")
    parser.add_argument("--scroll-seconds", type=float, default=10)
    parser.add_argument("--keys", type=int, default=60, help="key presses per typing run")
    parser.add_argument("--lines", type=int, default=20000,
                        help="lines of the documents typed into")
    parser.add_argument("--come-back", type=int, default=20,
                        help="rounds of hiding and bringing back the window")
    parser.add_argument("--warm-rounds", type=int, default=10)
    parser.add_argument("--day-hours", type=int, default=8, help="simulated hours of the day")
    parser.add_argument("--steps-per-hour", type=int, default=12)
    parser.add_argument("--step-seconds", type=float, default=3,
                        help="real seconds each step of the day takes")
    parser.add_argument("--skip", action="append", default=[], choices=PARTS)
    parser.add_argument("--smaps", action="store_true",
                        help="record the program's PSS by mapping through the working day too, "
                        "and print where the programs differ")
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--namespace", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    build = (args.build or ROOT / "build" / ("bench-production" if args.production
                                             else "dev")).resolve()
    sm.enter_bench_environment(args, build, ["ruvo_app", "bare_webview", "bare_window",
                                             "frame_watch"], __file__)

    sm.become_subreaper()
    # Carets do not blink, so a painting after a key press is the key's.
    settings = Path(tempfile.mkdtemp(prefix="bench-xdg-"))
    (settings / "gtk-3.0").mkdir()
    (settings / "gtk-3.0" / "settings.ini").write_text("[Settings]\ngtk-cursor-blink = false\n")
    os.environ["XDG_CONFIG_DIRS"] = f"{settings}:/etc/xdg"
    if args.production:
        port, ca, tls = 443, sm.BENCH_CA, []
        url = f"https://{sm.cache_value(build, 'SERVICE_HOST')}/dashboard"
    else:
        port, ca = int(sm.cache_value(build, "DEV_SERVICE_PORT")), sm.DEV_CA
        url = f"https://localhost:{port}/dashboard"
        tls = ["--ca", str(ca / "ca.pem")]
    bare_path = str(build / "bench" / "bare_webview")
    shell = sm.Program("ruvo_app", [str(build / "app" / "ruvo_app")])
    bare = sm.Program("bare_webview", [bare_path, url, *tls])
    like = sm.Program(sm.LIKE_FOR_LIKE, [bare_path, url, *tls, "--shell-settings"])
    bare_window = sm.Program("bare_window", [str(build / "bench" / "bare_window")])
    programs = [shell, bare, like]
    names = [p.name for p in programs]

    server = start_service(port, ca)
    watch = frames.FrameWatch(build / "bench" / "frame_watch")
    results = {"load_average_before": os.getloadavg(), "args": vars(args) | {"build": str(build)}}
    log_path = build / "bench-daily-programs.log"
    with open(log_path, "w") as log:
        if "reading" not in args.skip:
            print("reading:", file=sys.stderr)
            results["reading"] = measure_reading(programs, server, watch, log, args.rounds,
                                                 args.scroll_seconds)
        if "typing" not in args.skip:
            print("typing:", file=sys.stderr)
            results["typing"] = measure_typing(programs, server, watch, log, args.rounds,
                                               args.keys, args.lines)
        if "coming-back" not in args.skip:
            print("coming back:", file=sys.stderr)
            results["coming_back"] = measure_coming_back(shell, bare_window, server, watch, log,
                                                         args.come_back)
        if "warm-start" not in args.skip:
            print("warm start:", file=sys.stderr)
            results["warm_start"] = measure_warm_start(programs, server, watch, log,
                                                       args.warm_rounds)
        if "working-day" not in args.skip:
            print("working day:", file=sys.stderr)
            day_programs = [shell, sm.Program(bare.name, [bare_path, url + "?who=bare_webview",
                                                          *tls]),
                            sm.Program(like.name, [bare_path, url + f"?who={like.name}", *tls,
                                                   "--shell-settings"])]
            results["working_day"] = measure_working_day(
                day_programs, server, log, args.steps_per_hour, args.day_hours,
                args.step_seconds, url, args.smaps)
    watch.close()
    server.shutdown()
    results["load_average_after"] = os.getloadavg()
    out = build / "bench-daily-results.json"
    out.write_text(sm.json.dumps(results, indent=1, default=str))
    if "reading" in results:
        print_reading(results["reading"], names)
    if "typing" in results:
        print_typing(results["typing"], names)
    if "coming_back" in results:
        print_coming_back(results["coming_back"])
    if "warm_start" in results:
        print_warm(results["warm_start"], names)
    if "working_day" in results:
        print_day(results["working_day"], names)
    print(f"\nLoad average before and after: {results['load_average_before'][0]:.1f}, "
          f"{results['load_average_after'][0]:.1f} on {os.cpu_count()} CPUs")
    print(f"All samples: {out}; the programs' output: {log_path}")


if __name__ == "__main__":
    main()
