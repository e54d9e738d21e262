#!/usr/bin/env python3
"""The platform services inside the real program: ruvo_app under its own Xvfb and session bus,
as in e2e.py, with private XDG folders. A page of the service calls the services' commands and
reports the answers; the checks read the files and the default handler's record that a user's
desktop would see.
"""

import configparser
import json
import os
import shlex
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import check, kind, need_page, page, wait_opened  # noqa: E402

ACL_TEXT = e2e.ACL_TEXT

# Waits until the test's server has a page at `path`: the test's signal to go on.
WAIT_FOR_JS = """
async function wait_for(path) {
  for (;;) {
    const response = await fetch(path, {cache: 'no-store'});
    if (response.ok) return;
    await sleep(200);
  }
}
"""


def entry_exec(entry_path):
    """The program an autostart entry starts, parsed as a desktop parses Exec."""
    parser = configparser.RawConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(entry_path)
    section = parser["Desktop Entry"]
    return section["Name"], shlex.split(section["Exec"].replace("%%", "%"))


def install_fake_file_manager(session):
    """The desktop's handler for folders records what it was asked to open; no file manager
    answers on the test's bus, so revealing an item falls back to opening its folder."""
    record = os.path.join(session.folder, "folders.txt")
    handler = os.path.join(session.folder, "fake-files")
    with open(handler, "w") as script:
        script.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % record)
    os.chmod(handler, 0o755)
    applications = os.path.join(session.env["XDG_DATA_HOME"], "applications")
    with open(os.path.join(applications, "ruvo-e2e-files.desktop"), "w") as entry:
        entry.write("[Desktop Entry]\nType=Application\nName=Test files\nExec=%s %%u\n"
                    "MimeType=inode/directory;\nNoDisplay=true\n" % handler)
    with open(os.path.join(session.env["XDG_CONFIG_HOME"], "mimeapps.list"), "a") as defaults:
        defaults.write("inode/directory=ruvo-e2e-files.desktop\n")
    return record


def wait_lines(path, wanted_any, what, timeout=10):
    deadline = time.monotonic() + timeout
    while True:
        try:
            with open(path) as recorded:
                lines = [line.strip() for line in recorded if line.strip()]
        except FileNotFoundError:
            lines = []
        if any(wanted in lines for wanted in wanted_any):
            return
        check(time.monotonic() < deadline, "%s (recorded: %s)" % (what, lines))
        time.sleep(0.2)


def case_services_autostart(session):
    """Launch at login through the page: off at first start, on after enable, off after disable;
    the entry starts this very executable. Also the app, path, opener and menu services."""
    need_page(session.options)
    service, _ = session.start_sites()
    folders = install_fake_file_manager(session)
    item_folder = os.path.join(session.folder, "Mis documentos")
    os.makedirs(item_folder)
    item = os.path.join(item_folder, "informe.pdf")
    open(item, "w").close()
    service.pages["/dashboard"] = page("<h1>Services</h1>", WAIT_FOR_JS + """
    (async () => {
      const call = (command, args) => outcome(command, args || {});
      const first = {
        version: await call('plugin:app|version'),
        name: await call('plugin:app|name'),
        identifier: await call('plugin:app|identifier'),
        before: await call('plugin:autostart|is_enabled'),
        enable: await call('plugin:autostart|enable'),
        after: await call('plugin:autostart|is_enabled'),
        config: await call('plugin:path|resolve_directory', {directory: 13, path: 'state.json'}),
        climbing: await call('plugin:path|resolve_directory', {directory: 13, path: '../../x'}),
        file_url: await call('plugin:opener|open_url', {url: 'file:///etc/passwd'}),
        open_path: await call('plugin:opener|open_path', {path: '/etc/passwd'}),
        menu: await call('plugin:menu|new', {}),
        web_url: await call('plugin:opener|open_url', {url: 'https://example.org/opened-by-opener'}),
        reveal: await call('plugin:opener|reveal_item_in_dir', {paths: [%s]}),
        reveal_relative: await call('plugin:opener|reveal_item_in_dir', {paths: ['informe.pdf']}),
      };
      const received = [];
      await window.__RUVO__.listen('e2e-target', (event) => received.push(event.payload));
      first.emit_main = await call('plugin:event|emit_to', {target: 'main', event: 'e2e-target', payload: 1});
      first.emit_other = await call('plugin:event|emit_to',
          {target: {kind: 'AnyLabel', label: 'other'}, event: 'e2e-target', payload: 2});
      await sleep(500);
      first.received = received;
      await report({kind: 'enabled', answers: first});
      await wait_for('/go-on');
      const second = {
        disable: await call('plugin:autostart|disable'),
        after: await call('plugin:autostart|is_enabled'),
      };
      await report({kind: 'disabled', answers: second});
    })();
    """ % json.dumps(item))
    entry = os.path.join(session.env["XDG_CONFIG_HOME"], "autostart", "Ruvo.desktop")
    session.start_app()
    answers = service.wait(kind("enabled"), what="the answers after enabling")["answers"]
    ok = lambda value: {"ok": True, "value": value}  # noqa: E731
    refused = lambda value: {"ok": False, "value": value}  # noqa: E731
    config_dir = os.path.join(session.env["XDG_CONFIG_HOME"], session.options.identifier)
    expected = {
        "version": ok(os.environ["RUVO_APP_VERSION"]),
        "name": ok("Ruvo"),
        "identifier": ok(session.options.identifier),
        "before": ok(False),
        "enable": ok(None),
        "after": ok(True),
        "config": ok(os.path.join(config_dir, "state.json")),
        "climbing": refused("the path ../../x leaves the base directory"),
        "file_url": refused("Not allowed to open url file:///etc/passwd"),
        "open_path": refused(ACL_TEXT.format("plugin:opener|open_path")),
        # The document's first native object.
        "menu": ok(1),
        "web_url": ok(None),
        "reveal": ok(None),
        "reveal_relative": refused("cannot reveal the relative path informe.pdf"),
        "emit_main": ok(None),
        "emit_other": ok(None),
        "received": [1],
    }
    for key, want in expected.items():
        check(answers.get(key) == want, "%s answered %s, expected %s" % (key, answers.get(key), want))

    check(os.path.isfile(entry), "no autostart entry at %s" % entry)
    name, argv = entry_exec(entry)
    check(name == "Ruvo", "the entry is named %r" % name)
    check(argv == [os.path.realpath(session.options.app)],
          "the entry starts %s, expected %s" % (argv, os.path.realpath(session.options.app)))
    wait_opened(session, "https://example.org/opened-by-opener")

    # GIO hands a local folder to the handler as a path or as a URI.
    wait_lines(folders, [item_folder, "file://" + urllib.parse.quote(item_folder)],
               "the item's folder was not opened")

    service.pages["/go-on"] = "go on"
    answers = service.wait(kind("disabled"), what="the answers after disabling")["answers"]
    check(answers == {"disable": ok(None), "after": ok(False)}, "after disabling: %s" % answers)
    check(not os.path.exists(entry), "the entry is still there after disabling")


def case_services_first_start(session):
    """A first start never creates a launch-at-login entry."""
    need_page(session.options)
    service, _ = session.start_sites()
    service.pages["/dashboard"] = page("<h1>First</h1>", "report({kind: 'loaded'});")
    session.start_app()
    service.wait(kind("loaded"), what="the loaded page")
    autostart = os.path.join(session.env["XDG_CONFIG_HOME"], "autostart")
    written = os.listdir(autostart) if os.path.isdir(autostart) else []
    check(not written, "a first start wrote %s" % written)


def case_services_link_click(session):
    """A Ctrl click on a link to the service, which the page integration script leaves alone,
    is opened by the URL opener in the default browser; the page stays."""
    need_page(session.options)
    service, _ = session.start_sites()
    target = session.service_origin + "/docs/manual"
    body = ("<a id='docs' href=%s style='position:fixed;left:0;top:100px;width:100%%;"
            "height:300px;display:block;background:#9bd'>manual</a>" % json.dumps(target))
    # The page's own listener runs after the opener's (added at document start): it sees the
    # click that the opener took as cancelled.
    service.pages["/dashboard"] = page(body, """
    window.addEventListener('click', (event) => report(
        {kind: 'click', prevented: event.defaultPrevented, ctrl: event.ctrlKey}));
    report({kind: 'loaded', href: location.href});
    """)
    service.pages["/docs/manual"] = page("<h1>Manual</h1>", "report({kind: 'navigated'});")
    session.start_app()
    service.wait(kind("loaded"), what="the loaded page")
    window = session.wait_window(visible=True)
    session.run("xdotool", "mousemove", str(window["X"] + 640), str(window["Y"] + 250),
                "keydown", "ctrl", "click", "1", "keyup", "ctrl")
    clicked = service.wait(kind("click"), what="the page's view of the click")
    check(clicked == {"kind": "click", "prevented": True, "ctrl": True},
          "the page saw the click as %s" % clicked)
    wait_opened(session, target)
    check(not any(kind("navigated")(report) for report in service.received),
          "the window followed the link as well")


if __name__ == "__main__":
    sys.exit(e2e.main(e2e.cases_in(globals()), arguments=["--probe"]))
