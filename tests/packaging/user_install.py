#!/usr/bin/env python3
"""A person's installation from a release package, without root, in a scratch home folder:
the build's bundle folder packed by scripts/ruvo-release (the archive the updater downloads),
unpacked and installed with its install.sh; GIO finds the desktop entry by the identifier and
starts the installed program (under its own Xvfb and session bus), also after the program
folder was replaced as an update replaces it; uninstall.sh leaves no file of the program behind
and names the folders of the person's data. A folder in the way that is not the program's own
is never replaced, and a failed move puts the installed folder back. The uninstaller removes the
launch-at-login entry whatever the path holds, and removes nothing while the program still runs.
Both scripts speak Spanish or English, after the locale as gettext reads it.

    user_install.py --build BUILD --source SOURCE --identifier ID --version VERSION
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tarfile
import time
from types import SimpleNamespace

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402
from e2e import Failure, check  # noqa: E402

ICON_SIZES = (32, 128, 256, 512)

LOCALE_VARIABLES = ("LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE")

# The locale variables a script runs with, and the language it must speak: the first of
# LC_ALL, LC_MESSAGES and LANG that is set and not empty decides.
LANGUAGE_CASES = (
    ("Spanish LANG", {"LANG": "es_ES.UTF-8"}, "es"),
    ("LC_ALL=C over a Spanish LANG", {"LC_ALL": "C", "LANG": "es_ES.UTF-8"}, "en"),
    ("LANG=C", {"LANG": "C"}, "en"),
    ("no locale at all", {}, "en"),
    ("Spanish LC_MESSAGES over LANG=C", {"LC_MESSAGES": "es_MX.UTF-8", "LANG": "C"}, "es"),
    ("an empty LC_ALL is passed over", {"LC_ALL": "", "LANG": "es_AR.UTF-8"}, "es"),
    ("LC_MESSAGES=POSIX over a Spanish LANG", {"LC_MESSAGES": "POSIX", "LANG": "es_ES"}, "en"),
)

# Lines each script prints, by language: its refusal without HOME and a line of its success.
LANGUAGE_LINES = {
    "en": {"install refused": "install.sh: HOME is not set",
           "installed": "Installed in {target}.",
           "uninstall refused": "uninstall.sh: HOME is not set",
           "uninstalled": "Your data is kept, in these folders (those that exist):"},
    "es": {"install refused": "install.sh: la variable HOME no está definida",
           "installed": "Instalado en {target}.",
           "uninstall refused": "uninstall.sh: la variable HOME no está definida",
           "uninstalled": "Sus datos se conservan en estas carpetas (las que existan):"},
}

# Runs in the session's environment: what GIO knows of the entry with the id argv[1], and,
# with argv[2] == "launch", starts it.
GIO_ENTRY = r"""
import json, sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
entry = Gio.DesktopAppInfo.new(sys.argv[1])
if entry is None:
    sys.exit("GIO finds no desktop entry " + sys.argv[1])
print(json.dumps({"file": entry.get_filename(), "executable": entry.get_executable(),
                  "icon": entry.get_icon().to_string(), "class": entry.get_startup_wm_class(),
                  "name": entry.get_name()}), flush=True)
if sys.argv[2:] == ["launch"]:
    # The program outlives this script: it must not hold the pipes that the test reads.
    import os
    quiet = os.open(os.devnull, os.O_WRONLY)
    os.dup2(quiet, 1)
    os.dup2(quiet, 2)
    if not entry.launch([], None):
        sys.exit(1)
"""


def files_under(folder):
    found = set()
    for parent, _, names in os.walk(folder):
        found.update(os.path.relpath(os.path.join(parent, name), folder) for name in names)
    return found


def run(session, *command, ok=True, env=None):
    done = subprocess.run(list(command), env=env or session.env, capture_output=True, text=True,
                          timeout=60)
    if ok:
        check(done.returncode == 0, "%s failed: %s%s" % (" ".join(command), done.stdout,
                                                         done.stderr))
    return done


def gio_entry(session, identifier, launch=False):
    done = run(session, sys.executable, "-c", GIO_ENTRY, identifier + ".desktop",
               *(["launch"] if launch else []))
    return json.loads(done.stdout)


def bus_call(session, method, argument):
    done = run(session, "gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
               "--object-path", "/org/freedesktop/DBus", "--method",
               "org.freedesktop.DBus." + method, argument, ok=False)
    return done.stdout.strip() if done.returncode == 0 else None


def running_program(session, identifier, timeout=30):
    """The process id of the program that holds the identifier on the session bus."""
    deadline = time.monotonic() + timeout
    while True:
        answer = bus_call(session, "GetConnectionUnixProcessID", identifier)
        if answer:
            return int(answer.strip("(),").split()[-1])
        check(time.monotonic() < deadline, "the launched program did not claim %s" % identifier)
        time.sleep(0.2)


def quit_program(session, pid):
    e2e.ask_quit(session)
    deadline = time.monotonic() + 20
    while os.path.exists("/proc/%d" % pid) and not open("/proc/%d/stat" % pid).read().split()[2] == "Z":
        check(time.monotonic() < deadline, "the program %d did not quit" % pid)
        time.sleep(0.2)


def launch_and_check(session, options, program, what):
    """GIO starts the entry: the installed launcher `program`, which becomes the installed shell
    beside it, as the files are now."""
    gio_entry(session, options.identifier, launch=True)
    pid = running_program(session, options.identifier)
    with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
        started = cmdline.read().split(b"\0")[0].decode()
    check(started == program, "%s: the entry started %s, not %s" % (what, started, program))
    shell = os.path.join(os.path.dirname(program), "ruvo_shell")
    running = os.stat("/proc/%d/exe" % pid)
    installed = os.stat(shell)
    check((running.st_dev, running.st_ino) == (installed.st_dev, installed.st_ino),
          "%s: the program running is %s, not %s" % (what, os.readlink("/proc/%d/exe" % pid),
                                                      shell))
    quit_program(session, pid)


# Homes whose path the desktop entries must quote or escape.
AWKWARD_HOMES = ("home with space", "home with 'quote'", 'home with "double" quote')

# How the program is when the uninstaller runs: not started, started and answering its quit
# action, or started and not answering at all (stopped); and whether it is removed.
RUNNING_CASES = (
    ("not running", None, True),
    ("running, quits when asked", "answering", True),
    ("running and not answering", "stopped", False),
)

# A move that fails, for a stand-in mv on PATH: the pattern of the source it refuses ({target}:
# the installed folder).
FAILED_MOVES = (
    ("the new folder cannot be moved in", "*.new.*"),
    ("the installed folder cannot be moved aside", "{target}"),
)

FAILING_MV = """#!/bin/sh
case $1 in
  $MV_REFUSES) echo "mv: cannot move $1: Read-only file system" >&2; exit 1 ;;
esac
exec /bin/mv "$@"
"""


def launch_at_login_entry(program):
    """The autostart entry as the program's launch at login writes it: the path quoted as the
    Desktop Entry spec requires, then escaped as a string value."""
    if any(c in ' \t\n"\'\\><~|&;$*?#()`' for c in program):
        program = '"%s"' % "".join("\\" + c if c in '"`$\\' else c for c in program)
    exec_value = program.replace("\\", "\\\\").replace("\n", "\\n")
    return ("[Desktop Entry]\nType=Application\nVersion=1.0\nName=Ruvo\nExec=%s\n"
            "Terminal=false\nX-GNOME-Autostart-enabled=true\n" % exec_value)


def wait_ended(pid, timeout=20):
    deadline = time.monotonic() + timeout
    while os.path.exists("/proc/%d" % pid) and not open("/proc/%d/stat" % pid).read().split()[2] == "Z":
        check(time.monotonic() < deadline, "the program %d did not end" % pid)
        time.sleep(0.2)


def with_home(session, home):
    env = {key: value for key, value in session.env.items() if key not in LOCALE_VARIABLES}
    return dict(env, HOME=home, LC_ALL="C")


def awkward_homes(session, package_folder, options):
    """The launch-at-login entry of a program whose path holds characters that the entry quotes
    or escapes goes with the program; another program's entry stays."""
    for name in AWKWARD_HOMES:
        home = os.path.join(session.folder, name)
        env = with_home(session, home)
        autostart = os.path.join(home, ".config", "autostart")
        os.makedirs(autostart)
        run(session, "sh", os.path.join(package_folder, "install.sh"), env=env)
        target = os.path.join(home, ".local", "lib", options.identifier)
        entry = os.path.join(autostart, "Ruvo.desktop")
        with open(entry, "w") as login:
            login.write(launch_at_login_entry(os.path.join(target, "ruvo_app")))
        other = os.path.join(autostart, "other.desktop")
        with open(other, "w") as login:
            login.write("[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other\n")
        run(session, "sh", os.path.join(target, "uninstall.sh"), env=env)
        check(not os.path.exists(entry), "%s: the launch-at-login entry is left" % name)
        check(os.path.exists(other), "%s: another program's entry was removed" % name)
        check(not os.path.exists(target), "%s: %s is still there" % (name, target))


def failed_moves(session, package_folder, target):
    """A move that fails while installing over an installed folder leaves that folder as it was,
    with nothing beside it."""
    fake_bin = os.path.join(session.folder, "fake-bin")
    os.makedirs(fake_bin)
    with open(os.path.join(fake_bin, "mv"), "w") as mv:
        mv.write(FAILING_MV)
    os.chmod(os.path.join(fake_bin, "mv"), 0o755)
    install = os.path.join(package_folder, "install.sh")
    env = dict(session.env, LC_ALL="C")
    run(session, "sh", install, env=env)
    shell = os.stat(os.path.join(target, "ruvo_shell"))
    before = files_under(target)
    for name, refused in FAILED_MOVES:
        done = run(session, "sh", install, ok=False,
                   env=dict(env, PATH=fake_bin + os.pathsep + env["PATH"],
                            MV_REFUSES=refused.format(target=target)))
        check(done.returncode != 0 and "install.sh: cannot move" in done.stderr,
              "%s: the installer said %r (%s)" % (name, done.stderr, done.returncode))
        now = os.stat(os.path.join(target, "ruvo_shell"))
        check(files_under(target) == before and (now.st_dev, now.st_ino) ==
              (shell.st_dev, shell.st_ino), "%s: the installed folder changed" % name)
        check(os.listdir(os.path.dirname(target)) == [os.path.basename(target)],
              "%s: left %s" % (name, os.listdir(os.path.dirname(target))))
    run(session, "sh", os.path.join(target, "uninstall.sh"), env=env)


def running_program_cases(session, options, package_folder, target):
    """The uninstaller asks a running program to quit and waits; one that stays is left whole."""
    env = dict(session.env, LC_ALL="C")
    for name, state, removed in RUNNING_CASES:
        run(session, "sh", os.path.join(package_folder, "install.sh"), env=env)
        pid = None
        if state:
            gio_entry(session, options.identifier, launch=True)
            pid = running_program(session, options.identifier)
            if state == "stopped":
                os.kill(pid, signal.SIGSTOP)
        before = files_under(target)
        try:
            done = run(session, "sh", os.path.join(target, "uninstall.sh"), ok=False, env=env)
        finally:
            if state == "stopped":
                os.kill(pid, signal.SIGCONT)
        if removed:
            check(done.returncode == 0 and not os.path.exists(target),
                  "%s: not uninstalled: %s%s" % (name, done.stdout, done.stderr))
            if pid:
                check(not os.path.exists("/proc/%d" % pid) or
                      open("/proc/%d/stat" % pid).read().split()[2] == "Z",
                      "%s: the program still runs" % name)
        else:
            check(done.returncode != 0 and "Ruvo is still running; close it and run this again"
                  in done.stderr, "%s: the uninstaller said %r" % (name, done.stderr))
            check(files_under(target) == before, "%s: the uninstaller removed files" % name)
            entry = os.path.join(session.env["HOME"], ".local", "share", "applications",
                                 options.identifier + ".desktop")
            check(os.path.exists(entry), "%s: the desktop entry was removed" % name)
            wait_ended(pid)
            run(session, "sh", os.path.join(target, "uninstall.sh"), env=env)


def case(session, options):
    home = os.path.join(session.folder, "home")
    os.makedirs(home)
    for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
        session.env.pop(name)
    session.env["HOME"] = home
    session.options.identifier = options.identifier

    # The release package, as the release tool makes it, unpacked where a person downloads.
    dist = os.path.join(session.folder, "dist")
    run(session, sys.executable, os.path.join(options.source, "scripts", "ruvo-release"), "pack",
        os.path.join(options.build, "bundle", "Ruvo"), "--build", options.build,
        "--version", options.version, "--out", dist)
    package = os.path.join(dist, "Ruvo-%s.tar.gz" % options.version)
    downloads = os.path.join(home, "Downloads")
    with tarfile.open(package) as archive:
        archive.extractall(downloads)
    # What the person has before: the unpacked package, data of an earlier run, and the
    # autostart entry of another program.
    autostart = os.path.join(home, ".config", "autostart")
    os.makedirs(autostart)
    with open(os.path.join(autostart, "other.desktop"), "w") as other:
        other.write("[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other\n")
    data = os.path.join(home, ".local", "share", options.identifier)
    os.makedirs(data)
    open(os.path.join(data, "cookies.sqlite"), "w").close()
    before = files_under(home)

    # A folder in the way that is not the program's own stays as it is.
    target = os.path.join(home, ".local", "lib", options.identifier)
    os.makedirs(target)
    open(os.path.join(target, "notes.txt"), "w").close()
    # In English, whatever the locale the tests run under.
    refused = run(session, "sh", os.path.join(downloads, "Ruvo", "install.sh"), ok=False,
                  env=dict(session.env, LC_ALL="C"))
    check(refused.returncode != 0 and "not this program's folder" in refused.stderr,
          "a foreign folder in the way: %s %s" % (refused.returncode, refused.stderr))
    check(os.listdir(target) == ["notes.txt"], "the foreign folder changed: %s" % os.listdir(target))
    shutil.rmtree(target)

    installed = run(session, "sh", os.path.join(downloads, "Ruvo", "install.sh"))
    program = os.path.join(target, "ruvo_app")
    check(os.access(program, os.X_OK), "no executable %s: %s" % (program, installed.stdout))
    with open(os.path.join(target, ".ruvo-bundle")) as marker:
        check(marker.read() == options.identifier + "\n", "the installed folder's marker is wrong")
    check(os.path.join(target, "uninstall.sh") in installed.stdout,
          "the installer does not say how to uninstall: %s" % installed.stdout)

    share = os.path.join(home, ".local", "share")
    entry_file = os.path.join(share, "applications", options.identifier + ".desktop")
    run(session, "desktop-file-validate", entry_file)
    for size in ICON_SIZES:
        icon = os.path.join(share, "icons", "hicolor", "%dx%d" % (size, size), "apps",
                            options.identifier + ".png")
        check(os.path.isfile(icon), "no %d px icon at %s" % (size, icon))
    check(os.path.isfile(os.path.join(share, "metainfo", options.identifier + ".metainfo.xml")),
          "no metainfo")
    # polkit reads actions only from the system's folders; a person's installation has none.
    check(not os.path.exists(os.path.join(share, "polkit-1")), "a polkit action under %s" % share)

    # What installing added, before the program runs and writes the person's data.
    added = files_under(home) - before
    entry = gio_entry(session, options.identifier)
    check(entry["file"] == entry_file and entry["executable"] == program and
          entry["icon"] == options.identifier and entry["class"] == options.identifier and
          entry["name"] == "Ruvo", "GIO reads the entry as %s" % entry)
    launch_and_check(session, options, program, "after installing")

    # An update replaces the folder as a whole, at the same path: the entry starts the new one.
    aside = os.path.join(session.folder, "replaced")
    os.rename(target, aside)
    with tarfile.open(package) as archive:
        archive.extractall(os.path.join(session.folder, "update"))
    os.rename(os.path.join(session.folder, "update", "Ruvo"), target)
    shutil.rmtree(aside)
    launch_and_check(session, options, program, "after the folder was replaced")

    # Launch at login, as the program writes it.
    with open(os.path.join(autostart, "Ruvo.desktop"), "w") as login:
        login.write('[Desktop Entry]\nType=Application\nName=Ruvo\nExec="%s"\n' % program)

    removed = run(session, "sh", os.path.join(target, "uninstall.sh"))
    after = files_under(home)
    # Files the program wrote while it ran are the person's data (in the folders named by the
    # identifier), or the toolkit's own caches: they are not the program's files.
    left = sorted(added & after) + sorted(path for path in after - before
                                          if path.startswith((".local/lib/", ".config/autostart/"))
                                          or "/applications/" in path or "/hicolor/" in path)
    check(not left, "uninstalling left %s" % left)
    check(before <= after, "uninstalling took %s" % sorted(before - after))
    for folder in (os.path.join(home, ".config", options.identifier), data,
                   os.path.join(home, ".cache", options.identifier)):
        check(folder in removed.stdout, "the uninstaller does not name %s: %s"
              % (folder, removed.stdout))

    languages(session, os.path.join(downloads, "Ruvo"), target)
    failed_moves(session, os.path.join(downloads, "Ruvo"), target)
    running_program_cases(session, options, os.path.join(downloads, "Ruvo"), target)
    awkward_homes(session, os.path.join(downloads, "Ruvo"), options)


def languages(session, package_folder, target):
    """Installs and uninstalls once for each row of LANGUAGE_CASES, refused without HOME first."""
    install = os.path.join(package_folder, "install.sh")
    uninstall = os.path.join(target, "uninstall.sh")
    for name, variables, language in LANGUAGE_CASES:
        env = {key: value for key, value in session.env.items() if key not in LOCALE_VARIABLES}
        env.update(variables)
        lines = {key: line.format(target=target) for key, line in LANGUAGE_LINES[language].items()}
        homeless = dict(env, HOME="")

        def says(done, stream, key, ok):
            text = getattr(done, stream)
            check((done.returncode == 0) == ok and lines[key] in text.splitlines(),
                  "%s: %s printed %r, not %r" % (name, key, text, lines[key]))

        says(run(session, "sh", install, ok=False, env=homeless), "stderr", "install refused",
             False)
        says(run(session, "sh", install, env=env), "stdout", "installed", True)
        says(run(session, "sh", uninstall, ok=False, env=homeless), "stderr", "uninstall refused",
             False)
        check(os.path.isdir(target), "%s: the refused uninstaller removed %s" % (name, target))
        says(run(session, "sh", uninstall, env=env), "stdout", "uninstalled", True)
        check(not os.path.exists(target), "%s: %s is still there" % (name, target))


def main():
    parser = argparse.ArgumentParser()
    for name in ("--build", "--source", "--identifier", "--version"):
        parser.add_argument(name, required=True)
    options = parser.parse_args()
    session = e2e.Session(SimpleNamespace(identifier=options.identifier))
    try:
        case(session, options)
    except Failure as failure:
        print("FAIL: %s" % failure)
        return 1
    finally:
        session.close()
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
