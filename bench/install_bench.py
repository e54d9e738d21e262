#!/usr/bin/env python3
"""Times one update installation of a large package from a loopback HTTPS release server, side
by side with the reference tools doing the same work, and reports peak memory.

  bench/install_bench.py [build folder] [rounds] [package MiB ...]

Ours: bench/install_package (check, download streamed into the working folder beside the
bundle, minisign verification, extraction from that file and the swap), one process. Theirs:
`curl` to a file, `minisign -V`, and `tar xzf` into a new folder, one after the other. Rounds
alternate, so a busy machine slows both alike. The package is incompressible data, so its size
on the wire is the given size. Memory is the peak resident memory of our process above what the
same process held idle, before the check.
"""
import base64
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KEY_DIR = os.path.join(ROOT, "tests/fixtures/release-key")


def run(command, **kwargs):
    """Wall seconds, peak resident memory in KiB and standard output of one process."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
    output, errors = process.stdout.read(), process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    seconds = time.perf_counter() - start
    if process.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), errors.decode(errors="replace")))
    return seconds, usage.ru_maxrss, output.decode()


MARKER = ".ruvo-bundle"


def make_package(work, mib, helper):
    bundle = os.path.join(work, "release", "Ruvo")
    os.makedirs(bundle)
    # The bundle marker naming the build's identifier, as the build's own helper gives it.
    name, identifier = subprocess.run([helper, "bundle-marker"], check=True, capture_output=True,
                                      text=True).stdout.split()
    assert name == MARKER
    with open(os.path.join(bundle, MARKER), "w") as marker:
        marker.write(identifier + "\n")
    with open(os.path.join(bundle, "ruvo_app"), "w") as executable:
        executable.write("#!/bin/sh\necho 99.0.0\n")
    os.chmod(os.path.join(bundle, "ruvo_app"), 0o755)
    os.makedirs(os.path.join(bundle, "data"))
    pieces = 16
    for index in range(pieces):
        with open(os.path.join(bundle, "data", "part-%02d.bin" % index), "wb") as part:
            part.write(os.urandom(mib * 1024 * 1024 // pieces))
    package = os.path.join(work, "package.tar.gz")
    subprocess.run(["tar", "-C", os.path.dirname(bundle), "-czf", package, "Ruvo"], check=True)
    subprocess.run(["minisign", "-S", "-s", os.path.join(KEY_DIR, "release.key"), "-m", package,
                    "-x", package + ".minisig"], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL)
    return package


def start_server(work, package, certs):
    with open(package + ".minisig", "rb") as signature:
        encoded = base64.b64encode(signature.read()).decode()
    routes = os.path.join(work, "routes.json")
    server = subprocess.Popen(
        [sys.executable, os.path.join(ROOT, "tests/updates/release_server.py"),
         "--cert", os.path.join(certs, "server.pem"), "--key", os.path.join(certs, "server.key"),
         "--routes", routes, "--log", os.path.join(work, "requests.log")],
        stdout=subprocess.PIPE)
    port = int(server.stdout.readline())
    base = "https://127.0.0.1:%d" % port
    manifest = {"version": "99.0.0", "platforms": {
        "linux-x86_64": {"url": base + "/package.tar.gz", "signature": encoded}}}
    with open(routes, "w") as out:
        json.dump({"/latest.json": {"body": json.dumps(manifest)},
                   "/package.tar.gz": {"body_file": package}}, out)
    return server, base


def ours(tool, work, base, certs, round_number):
    """Seconds of the whole process and of each phase, and the peak memory in KiB."""
    bundle = os.path.join(work, "ours-%d" % round_number, "ruvo")
    os.makedirs(bundle)
    shutil.copy(os.path.join(work, "release", "Ruvo", "ruvo_app"), bundle)
    shutil.copy(os.path.join(work, "release", "Ruvo", MARKER), bundle)
    seconds, _, output = run([tool, base + "/latest.json", os.path.join(certs, "ca.pem"),
                              bundle])
    shutil.rmtree(os.path.dirname(bundle))
    download_ms, verification_ms, install_ms, idle, peak = output.split()
    phases = [float(download_ms) / 1000, float(verification_ms) / 1000, float(install_ms) / 1000]
    return seconds, phases, int(peak) - int(idle)


def theirs(work, base, certs, package, round_number):
    folder = os.path.join(work, "theirs-%d" % round_number)
    os.makedirs(folder)
    downloaded = os.path.join(folder, "package.tar.gz")
    phases, peak = [], 0
    for command in (
            ["curl", "-sS", "--fail", "--cacert", os.path.join(certs, "ca.pem"), "-o", downloaded,
             base + "/package.tar.gz"],
            ["minisign", "-V", "-q", "-p", os.path.join(KEY_DIR, "release.pub"), "-m", downloaded,
             "-x", package + ".minisig"],
            ["tar", "-C", folder, "-xzf", downloaded, "--strip-components=1"]):
        seconds, used, _ = run(command)
        phases.append(seconds)
        peak = max(peak, used)
    shutil.rmtree(folder)
    return sum(phases), phases, peak


def median_best(values):
    return "%.2f / %.2f" % (statistics.median(values), min(values))


def measure(tool, work, certs, mib, rounds, helper):
    """One package size: rounds side by side, then the table rows."""
    folder = os.path.join(work, "%d-mib" % mib)
    os.makedirs(folder)
    package = make_package(folder, mib, helper)
    server, base = start_server(folder, package, certs)
    try:
        results = {"ours": [], "theirs": []}
        for round_number in range(rounds):
            results["ours"].append(ours(tool, folder, base, certs, round_number))
            results["theirs"].append(theirs(folder, base, certs, package, round_number))
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(folder, ignore_errors=True)
    return results


def report(mib, rounds, results):
    print("\npackage: %d MiB, %d rounds; seconds as median / best" % (mib, rounds))
    print("| phase | install_package | curl, minisign -V, tar xzf |")
    print("| --- | ---: | ---: |")
    names = ["download (ours: with the manifest check)", "verification", "extraction"]
    for index, name in enumerate(names):
        print("| %s | %s | %s |" % (name,
                                    median_best([r[1][index] for r in results["ours"]]),
                                    median_best([r[1][index] for r in results["theirs"]])))
    print("| whole run | %s | %s |" % (median_best([r[0] for r in results["ours"]]),
                                       median_best([r[0] for r in results["theirs"]])))
    print("| peak memory above idle, ours / peak of the tools (MiB) | %.1f | %.1f |"
          % (max(r[2] for r in results["ours"]) / 1024,
             max(r[2] for r in results["theirs"]) / 1024))
    ratio = (statistics.median(r[0] for r in results["ours"])
             / statistics.median(r[0] for r in results["theirs"]))
    print("ratio of whole-run medians (ours / theirs): %.2f (target at most 1.0); "
          "memory target: at most 64 MiB above idle" % ratio)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/bench")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    sizes = [int(size) for size in sys.argv[3:]] or [100]
    tool = os.path.join(build, "bench", "install_package")
    helper = os.path.join(build, "updates", "ruvo_release_helper")
    if not (os.access(tool, os.X_OK) and os.access(helper, os.X_OK)):
        # A development build (never shipped): it trusts the test key the packages are signed
        # with.
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                        "-DRUVO_BUILD_TESTS=OFF", "-DDEV_SERVICE_PORT=8443"], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", build, "-j2", "--target", "install_package",
                        "ruvo_release_helper"], check=True, stdout=subprocess.DEVNULL)
    work = tempfile.mkdtemp(prefix="ruvo-install-bench-")
    try:
        certs = os.path.join(work, "certs")
        subprocess.run(["bash", os.path.join(ROOT, "tests/updates/make_certs.sh"), certs],
                       check=True, stdout=subprocess.DEVNULL)
        for mib in sizes:
            report(mib, rounds, measure(tool, work, certs, mib, rounds, helper))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
