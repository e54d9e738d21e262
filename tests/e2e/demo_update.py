#!/usr/bin/env python3
"""End to end, the demo's update as a person watches it: the demo service (with its release
folder) on the build's port, the program of this build (2.0.2) run from an installed copy of
its bundle folder, and 2.0.3 (the same source built with another version) published with
scripts/ruvo-release before the program starts.

The program's first check finds 2.0.3 and the dashboard offers it; the test presses the offer's
button, as a person would, and watches the progress bar fill on the screen (the package is sent
slowly enough to see it; a screenshot of it is kept in RUVO_ARTIFACTS). The program then
restarts from the installed copy, which is now the 2.0.3 build, and its About panel shows 2.0.3.

`demo_update.py demo_update --app ... --probe ... --next-build ... --next-version ...
    --host ... --port ... --cert-dir ... --identifier ... --source-dir ...`
"""

import filecmp
import os
import shutil
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import menu  # noqa: E402
import e2e  # noqa: E402
from e2e import check, need_page, wait_exit  # noqa: E402
from process_tree import stop_process_tree  # noqa: E402

# How long the package takes to arrive: long enough for several pictures of the progress bar.
DOWNLOAD_SECONDS = 15
# The launcher that the test starts, the shell it becomes, and the helper the shell updates with.
BUNDLE_FILES = ("ruvo_app", "ruvo_shell", os.path.join("lib", "ruvo_update_helper"))


# --- the bundles ---------------------------------------------------------------------------------

def make_bundle(session, build_programs, bundle):
    """A bundle folder as the run command installs it: the launcher, the shell and the update
    module from the folder `build_programs`, the About image and the marker naming the
    application."""
    os.makedirs(os.path.join(bundle, "icons"))
    os.makedirs(os.path.join(bundle, "lib"))
    for program in BUNDLE_FILES:
        shutil.copy2(os.path.join(build_programs, program), os.path.join(bundle, program))
    shutil.copy2(os.path.join(session.options.source_dir, "icons", "128x128@2x.png"),
                 os.path.join(bundle, "icons"))
    with open(os.path.join(bundle, ".ruvo-bundle"), "w") as marker:
        marker.write(session.options.identifier + "\n")
    # The metainfo that the build made names the version of its program.
    metainfo = os.path.join(bundle, "share", "metainfo",
                            session.options.identifier + ".metainfo.xml")
    os.makedirs(os.path.dirname(metainfo))
    shutil.copy2(os.path.join(os.path.dirname(build_programs), "packaging", "app.metainfo.xml"),
                 metainfo)
    return bundle


def publish_next_version(session, releases):
    """The newer build, published with the release tool as docs/releases.md tells a deployer."""
    options = session.options
    bundle = make_bundle(session, os.path.join(options.next_build, "app"),
                         os.path.join(session.folder, "next", "Ruvo"))
    published = subprocess.run(
        [sys.executable, os.path.join(options.source_dir, "scripts", "ruvo-release"), "publish",
         bundle, "--build", options.next_build, "--version", options.next_version,
         "--key", os.path.join(options.source_dir, "tests/fixtures/release-key/release.key"),
         "--test-release", "--out", releases, "--base-url", session.service_origin + "/releases",
         "--notes", "Versión de prueba"], capture_output=True, text=True)
    check(published.returncode == 0, "the release tool failed: %s" % published.stderr)
    package = published.stdout.split()[0]
    return os.path.getsize(package)


def start_demo_service(session, releases, rate):
    options = session.options
    service = subprocess.Popen(
        [sys.executable, os.path.join(options.source_dir, "scripts/demo/demo_service.py"),
         "--host", "127.0.0.1", "--port", str(options.port),
         "--cert", os.path.join(options.cert_dir, "server.pem"),
         "--key", os.path.join(options.cert_dir, "server.key"),
         "--releases", releases, "--release-rate", str(rate), "--verbose"],
        stdout=subprocess.DEVNULL, stderr=open(os.path.join(session.folder, "demo.log"), "wb"))
    session.processes.append(service)
    deadline = time.monotonic() + 20
    while True:
        try:
            socket.create_connection(("127.0.0.1", options.port), timeout=1).close()
            return
        except OSError:
            check(service.poll() is None and time.monotonic() < deadline,
                  "the demo service did not start")
            time.sleep(0.2)


def running_copies(executable):
    """Process ids whose program is the file now at `executable` (not a replaced one)."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            if entry.isdigit() and os.readlink("/proc/%s/exe" % entry) == executable:
                found.append(int(entry))
        except OSError:
            pass
    return found


# --- what the screen shows -----------------------------------------------------------------------

class Picture:
    """A screenshot of the window, read pixel by pixel."""

    def __init__(self, session, path):
        window = session.visible_window()
        check(window is not None, "the window is not shown")
        geometry = "%(WIDTH)dx%(HEIGHT)d+%(X)d+%(Y)d" % window
        taken = session.run("import", "-window", "root", path)
        check(taken.returncode == 0, "no screenshot: %s" % taken.stderr)
        subprocess.run(["convert", path, "-crop", geometry, "+repage", path], check=True)
        self.path = path
        self.origin = (window["X"], window["Y"])
        raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                             check=True).stdout
        self.width, self.height = window["WIDTH"], window["HEIGHT"]
        self.pixels = raw

    def at(self, x, y):
        offset = 3 * (y * self.width + x)
        return tuple(self.pixels[offset:offset + 3])

    def is_white(self, x, y):
        return self.at(x, y) == (255, 255, 255)

    def is_banner(self, x, y):
        # The offer's banner runs from #059669 to #10b981.
        red, green, blue = self.at(x, y)
        return red <= 24 and 140 <= green <= 195 and 95 <= blue <= 140

    def banner(self):
        """(left, top, right, bottom) of the update offer's banner, or None."""
        rows = [y for y in range(0, self.height, 2)
                if sum(self.is_banner(x, y) for x in range(0, self.width, 4)) > self.width // 16]
        if not rows:
            return None
        columns = [x for x in range(self.width) if self.is_banner(x, rows[len(rows) // 2])]
        return min(columns), rows[0], max(columns), rows[-1]

    def white_runs(self, y, left, right):
        """(start, length) of each run of white pixels on row y."""
        runs, start = [], None
        for x in range(left, right + 1):
            if self.is_white(x, y) and x < right:
                start = x if start is None else start
            elif start is not None:
                runs.append((start, x - start))
                start = None
        return runs

    def button(self, banner):
        """The centre of the offer's button: the wide white block in the banner's right half."""
        left, top, right, bottom = banner
        middle = (left + right) // 2
        rows = [y for y in range(top, bottom + 1)
                if any(length > 60 for _, length in self.white_runs(y, middle, right))]
        if not rows:
            return None
        y = rows[len(rows) // 2]
        start, length = max(self.white_runs(y, middle, right), key=lambda run: run[1])
        return start + length // 2, y

    def progress(self, banner):
        """The fraction of the progress bar's track that is filled, or None when no bar is
        drawn. The bar is a 6 px high white fill over a lighter track, in the banner's left
        half; the track is where the banner is lightened."""
        left, top, right, bottom = banner
        middle = (left + right) // 2
        for y in range(top + 3, bottom - 3):
            for start, length in self.white_runs(y, left, middle):
                filled = all(self.is_white(x, y + 3) for x in range(start + 3, start + length - 3))
                if length < 12 or not filled:
                    continue
                # The track goes on where the pixel is lighter than the banner above it.
                end = start + length
                while end < right and sum(self.at(end, y)) > sum(self.at(end, y - 6)) + 20:
                    end += 1
                return length / (end - start)
        return None


def keep(path):
    folder = os.environ.get("RUVO_ARTIFACTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
        shutil.copy(path, folder)
        print("kept %s" % os.path.join(folder, os.path.basename(path)))


def wait_for(what, timeout, attempt):
    deadline = time.monotonic() + timeout
    while True:
        found = attempt()
        if found is not None:
            return found
        check(time.monotonic() < deadline, "no %s within %s s" % (what, timeout))
        time.sleep(0.3)


# --- the case ------------------------------------------------------------------------------------

def case_demo_update(session):
    # The About panel is read as assistive technology reads it.
    session.env.pop("NO_AT_BRIDGE", None)
    # The restarted program is no child of the test, so the session does not stop it.
    restarted = []
    try:
        update_from_the_dashboard(session, restarted)
    finally:
        for pid in restarted:
            stop_process_tree(pid)


def update_from_the_dashboard(session, restarted):
    """Installs the offered update as a person does; `restarted` gets the process ids of the
    program that the update started."""
    options = session.options
    need_page(options)
    releases = os.path.join(session.folder, "releases")
    os.makedirs(releases)
    size = publish_next_version(session, releases)
    start_demo_service(session, releases, rate=max(1, size // DOWNLOAD_SECONDS))

    installed = make_bundle(session, os.path.dirname(options.app),
                            os.path.join(session.folder, "install", "Ruvo"))
    executable = os.path.join(installed, "ruvo_app")
    log = open(os.path.join(session.folder, "app.log"), "wb")
    app = subprocess.Popen([executable], env=session.env, stdout=log, stderr=subprocess.STDOUT,
                           stdin=subprocess.DEVNULL, start_new_session=True)
    app.log_path = log.name
    session.apps.append(app)
    session.wait_window(visible=True)

    def picture():
        return Picture(session, os.path.join(session.folder, "window.png"))

    # The first check comes half a minute after start-up.

    def offered():
        shown = picture()
        banner = shown.banner()
        return (shown, banner) if banner and shown.button(banner) else None

    shown, banner = wait_for("update offer on the dashboard", 90, offered)
    x, y = shown.button(banner)
    session.run("xdotool", "mousemove", str(shown.origin[0] + x), str(shown.origin[1] + y),
                "click", "1")

    def partly_filled():
        shown = picture()
        banner = shown.banner()
        fraction = shown.progress(banner) if banner else None
        return shown if fraction is not None and 0.05 < fraction < 0.95 else None

    during = wait_for("progress bar partly filled", 3 * DOWNLOAD_SECONDS, partly_filled)
    progress_picture = os.path.join(session.folder, "demo-update-progress.png")
    shutil.copy(during.path, progress_picture)
    keep(progress_picture)

    # The old program ends with 0 and the installed copy, now 2.0.3, takes its place.
    status = wait_exit(app, timeout=3 * DOWNLOAD_SECONDS + 60)
    check(status == 0, "the old program ended with %s" % status)
    # The restart went through the launcher, which became the shell.
    shell = os.path.join(installed, "ruvo_shell")
    restarted += wait_for("restarted program", 30, lambda: running_copies(shell) or None)
    for program in BUNDLE_FILES:
        check(filecmp.cmp(os.path.join(installed, program),
                          os.path.join(options.next_build, "app", program), shallow=False),
              "the installed %s is not the 2.0.3 build" % program)
    check(sorted(os.listdir(os.path.dirname(installed))) == ["Ruvo"],
          "left %s beside the bundle" % os.listdir(os.path.dirname(installed)))
    session.wait_window(visible=True)

    connection = menu.bus(session)
    menu.activate(session, connection, "about")
    menu.wait_visible(session, "Acerca de Ruvo")
    _, texts = menu.about_texts(session, "Acerca de Ruvo")
    check(options.next_version in texts, "the About panel shows %s" % texts)


CASES = {
    "demo_update": case_demo_update,
}

if __name__ == "__main__":
    sys.exit(e2e.main(CASES, arguments=["--probe", "--next-build", "--next-version",
                                        "--source-dir"]))
