#!/usr/bin/env python3
"""End to end: a page of the running program calls "install_update" against the release
server (the test service on the compiled-in port, where the build's UPDATE_ENDPOINT points).

The program runs from a bundle folder of its own. The page first meets three failures (nothing
newer, a missing package, a package changed after signing), each answered with its text; the
last one shows the progress events adding up to the package size and one "update-finished",
all heard before the answer. Then the page installs a release made by scripts/ruvo-release:
it gets no answer (the page reports one at once if it came, and the test fails on it, also after
the old process has ended), and the program restarts through the new bundle's launcher with the
same arguments while the old process ends with status 0. The new bundle's launcher and shell are
small scripts that record their name, version and arguments.

`update_install.py update_install --app ... --probe ... --host ... --port ... --cert-dir ...
    --identifier ... --source-dir ... --build-dir ...`
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import check, kind, need_page, page, wait_exit  # noqa: E402

ARGUMENTS = ["--first", "two words", "ünï"]
NOT_FOUND = "Download request failed with status: `404 Not Found`"
BAD_SIGNATURE = "The signature verification failed"
MARKER = ".ruvo-bundle"

PAGE_SCRIPT = """
(async () => {
  let events = [];
  await window.__RUVO__.listen('update-progress', (e) => events.push([e.event, e.payload]));
  await window.__RUVO__.listen('update-finished', (e) => events.push([e.event, e.payload]));
  let step = 0;
  for (; step < 4; step++) {
    // The test serves the next release before it hands out the next turn.
    while ((await (await fetch('/turn', {cache: 'no-store'})).text()) !== String(step)) {
      await sleep(100);
    }
    events = [];
    const answer = await outcome('install_update', {});
    // The last turn installs: any answer to it is reported at once, before the program ends.
    if (step < 3) await sleep(300);
    await report({kind: 'answer', step, answer, events});
  }
})();
"""


def manifest(session, version, package_path, signature):
    return json.dumps({
        "version": version,
        "platforms": {"linux-x86_64": {"url": session.service_origin + package_path,
                                       "signature": signature}},
    })


def build_of_version(session, build_dir, version):
    """The build under test as a build of `version`: a release is its build's own version, and
    this one is published from the small scripts below. Every other question goes to the real
    helper."""
    folder = os.path.join(session.folder, "build-" + version)
    helper = os.path.join(folder, "updates", "ruvo_release_helper")
    os.makedirs(os.path.dirname(helper))
    with open(helper, "w") as script:
        script.write('#!/bin/sh\n[ "$1" = version ] && exec echo %s\nexec %s "$@"\n'
                     % (version, os.path.join(build_dir, "updates", "ruvo_release_helper")))
    os.chmod(helper, 0o755)
    return folder


def make_release(session, source_dir, build_dir):
    """The new bundle, packed and signed by the release tool, and a copy changed by one byte."""
    bundle = os.path.join(session.folder, "release", "Ruvo")
    os.makedirs(bundle)
    record = os.path.join(session.folder, "restarted.json")
    for program in ("ruvo_app", "ruvo_shell"):
        with open(os.path.join(bundle, program), "w") as script:
            script.write("#!/usr/bin/python3\nimport json, sys\n"
                         "json.dump({'program': %r, 'version': '2.1.0', 'arguments': sys.argv[1:]},"
                         " open(%r, 'w'))\n" % (program, record))
        os.chmod(os.path.join(bundle, program), 0o755)
    os.makedirs(os.path.join(bundle, "lib"))
    with open(os.path.join(bundle, "lib", "ruvo_update_helper"), "w") as helper:
        helper.write("the 2.1.0 update helper\n")
    os.chmod(os.path.join(bundle, "lib", "ruvo_update_helper"), 0o755)
    metainfo = os.path.join(bundle, "share", "metainfo", session.options.identifier
                            + ".metainfo.xml")
    os.makedirs(os.path.dirname(metainfo))
    with open(metainfo, "w") as text:
        text.write('<component><releases><release version="2.1.0"/></releases></component>\n')
    out = os.path.join(session.folder, "dist")
    made = subprocess.run(
        [sys.executable, os.path.join(source_dir, "scripts/ruvo-release"), "publish", bundle,
         "--build", build_of_version(session, build_dir, "2.1.0"), "--version", "2.1.0", "--key",
         os.path.join(source_dir, "tests/fixtures/release-key/release.key"), "--test-release",
         "--base-url", session.service_origin + "/releases", "--out", out],
        capture_output=True, text=True)
    check(made.returncode == 0, "the release tool failed: %s" % made.stderr)
    package_file, signature_file, manifest_file = made.stdout.split("\n")[:3]
    with open(package_file, "rb") as packed:
        package = packed.read()
    with open(signature_file, "rb") as signature:
        encoded = base64.b64encode(signature.read()).decode()
    with open(manifest_file) as released:
        released_manifest = released.read()
    changed = bytearray(package)
    changed[len(changed) // 2] ^= 1
    return (package, os.path.basename(package_file), bytes(changed), encoded, released_manifest,
            record)


def check_progress(events, size):
    """One "update-progress" per chunk, every one with the total, adding up to the package
    size, then one "update-finished" with a null payload."""
    progress = [payload for event, payload in events if event == "update-progress"]
    check(progress and all(p["total"] == size for p in progress),
          "progress events %s" % progress[:3])
    check(sum(p["downloaded"] for p in progress) == size,
          "the progress events add up to %d of %d bytes"
          % (sum(p["downloaded"] for p in progress), size))
    check(events[len(progress):] == [["update-finished", None]],
          "after the progress events came %s" % events[len(progress):])


def install_app(session, options, folder):
    """The program in a bundle folder of its own, as a person unpacks the release package: the
    launcher, the shell and the update helper, with the bundle marker naming the application."""
    os.makedirs(os.path.join(folder, "lib"), exist_ok=True)
    for program in ("ruvo_app", "ruvo_shell", os.path.join("lib", "ruvo_update_helper")):
        shutil.copy2(os.path.join(os.path.dirname(options.app), program),
                     os.path.join(folder, program))
    with open(os.path.join(folder, MARKER), "w") as marker:
        marker.write(options.identifier + "\n")
    return folder


def case_update_install(session):
    options = session.options
    need_page(options)
    service, _ = session.start_sites()
    package, package_name, changed, signature, released_manifest, record = make_release(
        session, options.source_dir, options.build_dir)
    octets = "application/octet-stream"
    service.pages["/releases/" + package_name] = (octets, package)
    service.pages["/releases/changed.tar.gz"] = (octets, changed)
    service.pages["/dashboard"] = page("<h1>Update</h1>", PAGE_SCRIPT)
    json_type = "application/json"
    rows = [
        ("nothing newer", manifest(session, "2.0.2", "/releases/" + package_name, signature),
         {"ok": True, "value": None}, []),
        ("package missing", manifest(session, "2.1.0", "/releases/missing.tar.gz", signature),
         {"ok": False, "value": NOT_FOUND}, []),
        ("package changed after signing", manifest(session, "2.1.0", "/releases/changed.tar.gz",
                                                   signature),
         {"ok": False, "value": BAD_SIGNATURE}, ["update-progress", "update-finished"]),
    ]

    bundle = install_app(session, options, os.path.join(session.folder, "installed", "ruvo"))
    app = start_app_with(session, os.path.join(bundle, "ruvo_app"), ARGUMENTS)
    for step, (name, served, answer, events) in enumerate(rows):
        service.pages["/releases/latest.json"] = (json_type, served.encode())
        service.pages["/turn"] = str(step)
        got = service.wait(lambda r, s=step: kind("answer")(r) and r["step"] == s, timeout=60,
                           what="the answer of '%s'" % name)
        check(got["answer"] == answer, "%s: answered %s" % (name, got["answer"]))
        names = [event for event, _ in got["events"]]
        check(sorted(set(names), key=names.index) == events,
              "%s: the page heard %s" % (name, names))
        check(sorted(os.listdir(os.path.dirname(bundle))) == ["ruvo"],
              "%s: left %s beside the bundle" % (name, os.listdir(os.path.dirname(bundle))))

        if name == "package changed after signing":
            check_progress(got["events"], len(changed))

    check_update_libraries_stay_out(app.pid)

    service.pages["/releases/latest.json"] = (json_type, released_manifest.encode())
    service.pages["/turn"] = "3"

    deadline = time.monotonic() + 60
    while app.poll() is None and time.monotonic() < deadline:
        answers = [r for r in service.received if kind("answer")(r) and r["step"] == 3]
        check(not answers, "the installation answered %s" % answers)
        time.sleep(0.2)
    status = wait_exit(app, timeout=1)
    check(status == 0, "the old process ended with %s" % status)
    # The window's geometry was saved on the way out, as at any end of the program.
    state = os.path.join(session.env["XDG_CONFIG_HOME"], options.identifier, "window-state.json")
    check(os.path.exists(state), "the restart saved no window state")
    with open(state) as saved:
        check(json.load(saved)["main"]["width"] == 1280, "the restart saved %s" % state)
    deadline = time.monotonic() + 30
    while not os.path.exists(record) and time.monotonic() < deadline:
        time.sleep(0.2)
    check(os.path.exists(record), "the new bundle's executable did not start")
    with open(record) as restarted:
        started = json.load(restarted)
    check(started == {"program": "ruvo_app", "version": "2.1.0", "arguments": ARGUMENTS},
          "the restart started %s" % started)
    # An answer sent while the program ended arrives late, if at all.
    answers = [r for r in service.received if kind("answer")(r) and r["step"] == 3]
    check(not answers, "the installation answered %s" % answers)
    check(sorted(os.listdir(bundle)) == [MARKER, "lib", "ruvo_app", "ruvo_shell", "share"],
          "the bundle holds %s" % os.listdir(bundle))
    check(sorted(os.listdir(os.path.dirname(bundle))) == ["ruvo"],
          "left %s beside the bundle" % os.listdir(os.path.dirname(bundle)))


UPDATE_LIBRARIES = ("libcurl", "libssl", "libcrypto.so", "libarchive", "libsodium")


def check_update_libraries_stay_out(pid):
    """The checks, downloads and signature checks ran in the update helper: the shell maps none
    of the libraries that did them, and no helper outlives its work."""
    with open("/proc/%d/maps" % pid) as maps:
        names = {os.path.basename(line.split()[-1]) for line in maps if "/" in line}
    mapped = sorted(name for name in names if name.startswith(UPDATE_LIBRARIES))
    check(not mapped, "the shell maps %s" % mapped)
    helpers = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                program = cmdline.read().split(b"\0")[0]
        except (OSError, IndexError):
            continue
        if int(fields[1]) == pid and program == b"ruvo_update_helper":
            helpers.append(entry)
    check(not helpers, "update helpers %s still run" % helpers)


def start_app_with(session, executable, arguments):
    log = open(os.path.join(session.folder, "app.log"), "wb")
    process = subprocess.Popen([executable] + arguments, env=session.env, stdout=log,
                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                               start_new_session=True)
    process.log_path = log.name
    session.apps.append(process)
    return process


CASES = {
    "update_install": case_update_install,
}

if __name__ == "__main__":
    sys.exit(e2e.main(CASES, arguments=["--probe", "--source-dir", "--build-dir"]))
