#!/usr/bin/env python3
"""The shell's memory through an update check, and its start-up: ruvo_app started against the
benchmark's service, the time from its start to the page's load event, and the PSS of the shell's own process (and of its whole tree) and the update
libraries it maps read after the page's load, and again after the update check that the shell
makes 30 s after its start, and once more later, when the check is long over.

The service answers the check (its release folder is empty: a 404), so the check runs the whole
way, a TLS connection included, and the update client's work happens as it does every few hours
of a working day. Give --build more than once to compare builds in alternating rounds (say the
build before and after a change). Same set-up as startup_memory.py: its own Xvfb and session bus.
"""

import argparse
import json
import shutil
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))

import startup_memory as sm  # noqa: E402

UPDATE_LIBRARIES = ("libcurl", "libssl", "libcrypto.so", "libarchive", "libsodium",
                    "ruvo_update_io")


class Handler(sm.BenchHandler):
    def do_GET(self):
        if self.path.startswith("/releases/"):
            self.server.checks.append(time.monotonic())
        super().do_GET()


def update_libraries(pid):
    """The update libraries that the process maps, by file name."""
    try:
        lines = Path(f"/proc/{pid}/maps").read_text().splitlines()
    except OSError:
        return []
    names = {Path(line.split()[-1]).name for line in lines if line.split()[-1].startswith("/")}
    return sorted(name for name in names if name.startswith(UPDATE_LIBRARIES))


def sample(process):
    tree = sm.process_tree(process.pid)
    return {"program_kib": sm.pss_kib(process.pid),
            "tree_kib": sum(sm.pss_kib(pid) for pid in tree),
            "update_libraries": update_libraries(process.pid)}


def measure(build, server, log, settle, later):
    program = sm.Program("ruvo_app", [str(build / "app" / "ruvo_app")])
    sm.drain(server.reports)
    server.checks = []
    process, started, home = program.start(log)
    began = time.monotonic()
    try:
        loaded = sm.next_report(server, "load", 60)
        time.sleep(settle)
        result = {"startup_ms": loaded["at"] - started * 1000, "before_check": sample(process)}
        deadline = time.monotonic() + 90
        while not server.checks and time.monotonic() < deadline:
            time.sleep(0.5)
        if not server.checks:
            raise RuntimeError(f"{build}: no update check within 90 s of the start")
        result["check_after_s"] = server.checks[0] - began
        time.sleep(settle)
        result["after_check"] = sample(process)
        time.sleep(later)
        result["later"] = sample(process)
        return result
    finally:
        sm.stop_tree(process)
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, action="append",
                        help="a development build folder; again for another (default: build/dev)")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--settle", type=float, default=5.0,
                        help="seconds after the load event, and after the check, before a sample")
    parser.add_argument("--later", type=float, default=30.0,
                        help="seconds after the second sample before the last")
    parser.add_argument("--production", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--namespace", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    builds = [build.resolve() for build in (args.build or [ROOT / "build" / "dev"])]
    sm.enter_bench_environment(args, builds[0], [], __file__)
    sm.become_subreaper()

    ports = {sm.cache_value(build, "DEV_SERVICE_PORT") for build in builds}
    if len(ports) != 1:
        sys.exit("the builds must name one service port")
    server = sm.demo_service.make_server("127.0.0.1", int(ports.pop()),
                                         str(sm.DEV_CA / "server.pem"),
                                         str(sm.DEV_CA / "server.key"), handler=Handler)
    server.reports = sm.queue.Queue()
    server.page = sm.dashboard_with_load_reporter
    sm.threading.Thread(target=server.serve_forever, daemon=True).start()

    results = {str(build): [] for build in builds}
    load = [sm.os.getloadavg()[0]]
    with open(builds[0] / "bench-update-check-programs.log", "w") as log:
        for round_number in range(args.rounds):
            for build in builds:
                result = measure(build, server, log, args.settle, args.later)
                results[str(build)].append(result)
                print(f"  round {round_number + 1} {build}: "
                      + ", ".join(f"{when} {result[when]['program_kib'] / 1024:.1f} MiB"
                                  for when in ("before_check", "after_check", "later")),
                      file=sys.stderr, flush=True)
    load.append(sm.os.getloadavg()[0])
    server.shutdown()
    out = builds[0] / "bench-update-check-results.json"
    out.write_text(json.dumps({"results": results, "load_average": load}, indent=1))

    print("\nPSS of the shell's own process (its whole tree in brackets), MiB, median of "
          f"{args.rounds} rounds")
    print(f"{'build':<40} {'before the check':>22} {'after the check':>22} {'later':>22}")
    for build, rounds in results.items():
        cells = []
        for when in ("before_check", "after_check", "later"):
            own = statistics.median(r[when]["program_kib"] for r in rounds) / 1024
            tree = statistics.median(r[when]["tree_kib"] for r in rounds) / 1024
            cells.append(f"{own:.1f} ({tree:.1f})")
        print(f"{build[-40:]:<40} " + " ".join(f"{cell:>22}" for cell in cells))
        startup = statistics.median(r["startup_ms"] for r in rounds)
        print(f"{'':<40} start to load event: {startup:.0f} ms")
        mapped = sorted({name for r in rounds for name in r["later"]["update_libraries"]})
        print(f"{'':<40} update libraries mapped after the check: {', '.join(mapped) or 'none'}")
    print(f"\nLoad average before and after: {load[0]:.1f}, {load[1]:.1f}; all samples: {out}")


if __name__ == "__main__":
    main()
