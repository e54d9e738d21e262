#!/usr/bin/env python3
"""The memory of ruvo_app around the native objects pages make: 10,000 images and menus made
and closed (twice), then a page that holds objects (images, menus, a tray icon) and reloads
itself 100 times. Prints the program's own PSS (the objects live in its process, not in WebKit's)
at each step, from /proc/<pid>/smaps_rollup, after the process has settled.

Runs like an end-to-end case file, against a development build (see tests/e2e/CMakeLists.txt):

    python3 bench/native_objects_memory.py measure --app build/test/app/ruvo_app \\
        --host localhost --port 18743 --cert-dir build/dev-ca --identifier ai.ruvo.desktop
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import e2e  # noqa: E402
from e2e import kind, page  # noqa: E402

ROUNDS = 10000
RELOADS = 100

PAGE_JS = """
(async () => {
  const call = (command, args) => window.__RUVO__.invoke(command, args || {});
  const reloads = Number(sessionStorage.getItem('reloads') || '0');
  const pixels = new Array(16 * 16 * 4).fill(200);
  if (reloads > 0) {
    // Objects held when the document goes: the table must free them.
    for (let i = 0; i < 100; ++i) {
      await call('plugin:image|new', {rgba: pixels, width: 16, height: 16});
      const item = await call('plugin:menu|new', {kind: 'normal', id: 'i' + i, text: 'Elemento ' + i});
      await call('plugin:menu|new', {kind: 'menu', items: [item]});
    }
    await call('plugin:tray|new', {id: 'held', tooltip: 'held'});
    if (reloads < %(reloads)d) {
      sessionStorage.setItem('reloads', String(reloads + 1));
      location.reload();
      return;
    }
    report({kind: 'reloaded'});
    return;
  }
  report({kind: 'ready'});
  for (let pass = 1; pass <= 2; ++pass) {
    for (const path of ['/pass' + pass]) {
      for (;;) { if ((await fetch(path, {cache: 'no-store'})).ok) break; await sleep(200); }
    }
    for (let i = 0; i < %(rounds)d; ++i) {
      const image = await call('plugin:image|new', {rgba: pixels, width: 16, height: 16});
      const item = await call('plugin:menu|new', {kind: 'normal', id: 'i' + i, text: 'Elemento ' + i});
      const menu = await call('plugin:menu|new', {kind: 'menu', items: [item]});
      await call('plugin:resources|close', {rid: menu});
      await call('plugin:resources|close', {rid: item});
      await call('plugin:resources|close', {rid: image});
    }
    report({kind: 'pass', pass});
  }
  for (;;) { if ((await fetch('/reload', {cache: 'no-store'})).ok) break; await sleep(200); }
  sessionStorage.setItem('reloads', '1');
  location.reload();
})();
""" % {"rounds": ROUNDS, "reloads": RELOADS}


def pss_kib(pid):
    with open("/proc/%d/smaps_rollup" % pid) as rollup:
        for line in rollup:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    raise RuntimeError("no Pss line")


def settled(pid):
    time.sleep(3)
    return pss_kib(pid) / 1024


def case_measure(session):
    service, _ = session.start_sites()
    service.pages["/dashboard"] = page("<h1>Memoria</h1>", PAGE_JS)
    app = session.start_app()
    service.wait(kind("ready"), timeout=60, what="the page")
    figures = [("after the page loaded", settled(app.pid))]
    for number in (1, 2):
        started = time.monotonic()
        service.pages["/pass%d" % number] = "go on"
        service.wait(kind("pass"), timeout=600, what="pass %d" % number)
        figures.append(("after %d images and menus made and closed (pass %d, %.1f s)"
                        % (ROUNDS, number, time.monotonic() - started), settled(app.pid)))
    service.pages["/reload"] = "go on"
    service.wait(kind("reloaded"), timeout=600, what="the reloads")
    figures.append(("after %d reloads, each holding 300 objects and a tray icon" % RELOADS,
                    settled(app.pid)))
    for what, mib in figures:
        print("%-75s %7.1f MiB" % (what, mib))


if __name__ == "__main__":
    sys.exit(e2e.main({"measure": case_measure}))
