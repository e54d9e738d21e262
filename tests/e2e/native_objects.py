#!/usr/bin/env python3
"""Menus and images that a page builds, inside the real program: ruvo_app under its own Xvfb and
session bus, as in e2e.py. The page's context menu is found and chosen through the
accessibility bus, as a screen reader does; what the page hears comes back as reports.
"""

import os
import shutil
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import check, kind, need_page, page  # noqa: E402
from menu_items import choose  # noqa: E402

# Builds a context menu with a submenu holding a check item, shows it at the pointer on a
# right click, and reports every item the person chooses.
CONTEXT_MENU_JS = """
(async () => {
  const call = (command, args) => window.__RUVO__.invoke(command, args || {});
  await window.__RUVO__.listen('menu-event', async (event) => {
    report({kind: 'chosen', payload: event.payload,
            wrap: await call('plugin:menu|is_checked', {rid: wrap})});
  });
  const open = await call('plugin:menu|new', {kind: 'normal', id: 'open', text: 'Abrir expediente'});
  const wrap = await call('plugin:menu|new', {kind: 'check', id: 'wrap', text: 'Ajustar líneas',
                                             checked: true});
  const more = await call('plugin:menu|new', {kind: 'submenu', id: 'more', text: 'Más opciones',
                                             items: [wrap]});
  const copy = await call('plugin:menu|new', {kind: 'predefined', item: 'copy'});
  const menu = await call('plugin:menu|new', {kind: 'menu', items: [open, copy, more]});
  document.addEventListener('contextmenu', async (event) => {
    event.preventDefault();
    report({kind: 'popup', answer: await outcome('plugin:menu|popup', {rid: menu})});
  });
  report({kind: 'ready'});
})();
"""

def right_click(session, window):
    """Holds the button long enough for the page's menu to open before the release, as a slow
    hand does: the release of the click that opened the menu must not close it."""
    session.run("xdotool", "mousemove", str(window["X"] + 400), str(window["Y"] + 300),
                "mousedown", "3", "sleep", "0.3", "mouseup", "3")


def case_objects_context_menu(session):
    """A right click shows the page's menu at the pointer; choosing an item, and the check item
    in its submenu, reaches the page as "menu-event" with the item's id."""
    need_page(session.options)
    session.env.pop("NO_AT_BRIDGE", None)
    service, _ = session.start_sites()
    service.pages["/dashboard"] = page("<h1 style='height:600px'>Expediente</h1>", CONTEXT_MENU_JS)
    app = session.start_app()
    window = session.wait_window(visible=True)
    service.wait(kind("ready"), what="the page's menu")

    right_click(session, window)
    shown = service.wait(kind("popup"), what="the popup")
    check(shown["answer"] == {"ok": True, "value": None}, "popup answered %s" % shown)
    choose(session, "Abrir expediente")
    chosen = service.wait(kind("chosen"), what="the chosen item")
    check(chosen["payload"] == {"id": "open"}, "the page heard %s" % chosen)

    right_click(session, window)
    service.wait(kind("popup"), what="the second popup")
    choose(session, "Ajustar líneas")
    chosen = service.wait(kind("chosen"), what="the check item")
    check(chosen["payload"] == {"id": "wrap"} and chosen["wrap"] is False,
          "the page heard %s" % chosen)
    check(app.poll() is None, "the program ended")


# Makes images and menus in a loop and closes them, then holds some and reloads; reports the
# answers that matter.
OBJECTS_JS = """
(async () => {
  const call = (command, args) => window.__RUVO__.invoke(command, args || {});
  const old_menu = sessionStorage.getItem('menu');
  if (old_menu) {
    report({kind: 'after_reload', menu: await outcome('plugin:menu|items', {rid: Number(old_menu)})});
    return;
  }
  const answers = {};
  const image = await call('plugin:image|new', {rgba: [1, 2, 3, 4, 5, 6, 7, 8], width: 2, height: 1});
  answers.size = await call('plugin:image|size', {rid: image});
  answers.rgba = await call('plugin:image|rgba', {rid: image});
  answers.icon = await outcome('plugin:image|from_path', {path: 'icons/32x32.png'});
  answers.icon_size = answers.icon.ok ? await call('plugin:image|size', {rid: answers.icon.value}) : null;
  answers.outside = await outcome('plugin:image|from_path', {path: '/etc/hostname'});
  answers.garbage = await outcome('plugin:image|from_bytes', {bytes: [1, 2, 3, 4]});
  answers.closed = await outcome('plugin:resources|close', {rid: image});
  answers.closed_again = await outcome('plugin:resources|close', {rid: image});
  answers.used_after_close = await outcome('plugin:image|size', {rid: image});
  const menu = await call('plugin:menu|new', {kind: 'menu'});
  answers.wrong_kind = await outcome('plugin:image|rgba', {rid: menu});
  report({kind: 'answers', answers, menu});
  for (;;) {
    const response = await fetch('/reload', {cache: 'no-store'});
    if (response.ok) break;
    await sleep(200);
  }
  sessionStorage.setItem('menu', String(menu));
  location.reload();
})();
"""


def case_objects_answers(session):
    """Images from pixels and from the resource folder, their reading back, the refusals, and a
    reload that leaves the new document none of the old one's objects."""
    need_page(session.options)
    # The program (the launcher, the shell it becomes and its update helper) runs from a folder
    # of its own, with an icon in its resource folder.
    bundle = os.path.join(session.folder, "bundle")
    os.makedirs(os.path.join(bundle, "icons"))
    os.makedirs(os.path.join(bundle, "lib"))
    shutil.copy2(session.options.app, bundle)
    for name in ("ruvo_shell", os.path.join("lib", "ruvo_update_helper")):
        shutil.copy2(os.path.join(os.path.dirname(session.options.app), name),
                     os.path.join(bundle, name))
    shutil.copy(os.path.join(ROOT, "icons", "32x32.png"), os.path.join(bundle, "icons"))
    session.options.app = os.path.join(bundle, os.path.basename(session.options.app))
    service, _ = session.start_sites()
    service.pages["/dashboard"] = page("<h1>Objetos</h1>", OBJECTS_JS)
    app = session.start_app()
    first = service.wait(kind("answers"), what="the first document's answers")
    answers = first["answers"]
    ok = lambda value: {"ok": True, "value": value}  # noqa: E731
    refused = lambda value: {"ok": False, "value": value}  # noqa: E731
    expected = {
        "size": {"width": 2, "height": 1},
        "rgba": [1, 2, 3, 4, 5, 6, 7, 8],
        "outside": refused("the image path /etc/hostname is outside the program's resource folder"),
        "closed": ok(None),
        "closed_again": refused("resource id 1 is not open in this window (expected a native object)"),
        "used_after_close": refused("resource id 1 is not open in this window (expected an image)"),
        "wrong_kind": refused("resource id %d is a menu, not an image" % first["menu"]),
    }
    for key, want in expected.items():
        check(answers.get(key) == want, "%s answered %s, expected %s" % (key, answers.get(key), want))
    check(answers["icon_size"] == {"width": 32, "height": 32},
          "icons/32x32.png read as %s" % answers["icon"])
    check(not answers["garbage"]["ok"] and
          answers["garbage"]["value"].startswith("the image data cannot be decoded: "),
          "four bytes decoded as %s" % answers["garbage"])

    # A reload: the old document's menu went with it.
    service.pages["/reload"] = "go on"
    after = service.wait(kind("after_reload"), what="the reloaded page")
    check(after["menu"] == refused("resource id %d is not open in this window (expected a menu or "
                                   "submenu)" % first["menu"]),
          "the old document's menu after the reload: %s" % after["menu"])
    check(app.poll() is None, "the program ended")


CASES = {
    "objects_context_menu": case_objects_context_menu,
    "objects_answers": case_objects_answers,
}


if __name__ == "__main__":
    sys.exit(e2e.main(CASES, arguments=["--probe"]))
