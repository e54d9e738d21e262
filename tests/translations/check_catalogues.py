#!/usr/bin/env python3
"""Every text that the shell passes through tr() has a translation in each catalogue of po/, and
no catalogue keeps a text that the code no longer says.

Usage: check_catalogues.py SOURCE_DIR
The texts are extracted with xgettext, as a translator's template would be, and compared with
each catalogue by msgmerge; msgfmt --check has already checked their formats at build time.
"""

import pathlib
import subprocess
import sys
import tempfile

# The folders that hold the program's code (tests, benchmarks and build folders say nothing).
CODE_FOLDERS = ["base", "bridge", "platform", "services", "web_features", "config", "updates",
                "window", "shell_menus", "app", "launcher"]


def messages(catalogue, *selection):
    """The msgids that msgattrib selects from a catalogue."""
    shown = subprocess.run(["msgattrib", "--no-wrap", *selection, str(catalogue)],
                           capture_output=True, text=True, check=True).stdout
    ids = []
    for line in shown.splitlines():
        line = line.removeprefix("#~ ")  # an obsolete entry
        if line.startswith("msgid ") and line != 'msgid ""':
            ids.append(line[len("msgid "):])
    return ids


def main():
    source = pathlib.Path(sys.argv[1])
    files = sorted(str(path.relative_to(source)) for folder in CODE_FOLDERS
                   for path in (source / folder).rglob("*") if path.suffix in (".cpp", ".h"))
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        template = pathlib.Path(scratch) / "ruvo.pot"
        subprocess.run(["xgettext", "--language=C++", "--from-code=UTF-8", "--keyword=tr:1",
                        "--keyword=tr_plural:1,2", "--no-location", "--omit-header",
                        "--output", str(template), *files], cwd=source, check=True)
        catalogues = sorted((source / "po").glob("*.po"))
        if not catalogues:
            problems.append("po/ holds no catalogue")
        for catalogue in catalogues:
            merged = pathlib.Path(scratch) / catalogue.name
            subprocess.run(["msgmerge", "--quiet", "--no-fuzzy-matching", "--output-file",
                            str(merged), str(catalogue), str(template)], check=True)
            for text in messages(merged, "--untranslated", "--no-obsolete"):
                problems.append("%s: no translation of %s" % (catalogue.name, text))
            for text in messages(merged, "--only-fuzzy", "--no-obsolete"):
                problems.append("%s: an unchecked (fuzzy) translation of %s" % (catalogue.name, text))
            for text in messages(merged, "--only-obsolete"):
                problems.append("%s: the code no longer says %s" % (catalogue.name, text))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
