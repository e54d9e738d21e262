#!/usr/bin/env python3
"""Checks that every folder includes only the folders below it, and that the portable halves
include no GTK backend: the direction the libraries link in, read off the sources themselves.

Usage: check_layers.py SOURCE_DIR. Prints each include against the direction and fails on any.
"""
import pathlib
import re
import sys

# Each folder with the folders it may include, besides itself; the list runs bottom up.
BELOW = {
    "base": set(),
    "bridge": {"base"},
    "platform": {"base", "bridge"},
    "services": {"base", "bridge", "platform"},
    "web_features": {"base", "bridge", "platform"},
    "config": {"base", "bridge", "platform", "services"},
    "updates": {"base", "bridge", "platform", "config"},
    "window": {"base", "bridge", "platform", "services", "config"},
    "shell_menus": {"base", "bridge", "platform", "services", "config", "updates", "window"},
    "app": {"base", "bridge", "platform", "services", "web_features", "config", "updates",
            "window", "shell_menus"},
    "launcher": {"base", "platform", "config", "app"},
}
# Files that must not reach the GTK backend: the portable interfaces and halves.
PORTABLE = re.compile(r"^(platform/[^/]+|services/.*(?<!_gtk)\.(h|cpp)|web_features/"
                      r"(crash_loop|download_name|load_recovery|zoom_levels)\.(h|cpp))$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def violations(root):
    for folder, allowed in BELOW.items():
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in {".h", ".cpp", ".c"}:
                continue
            name = path.relative_to(root).as_posix()
            for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
                top = included.split("/", 1)[0]
                if top in BELOW and top != folder and top not in allowed:
                    yield f"{name}: {included} ({folder}/ is below {top}/)"
                if PORTABLE.match(name) and included.startswith("platform/gtk/"):
                    yield f"{name}: {included} (a portable file reaches the GTK backend)"


def main():
    root = pathlib.Path(sys.argv[1])
    found = list(violations(root))
    for line in found:
        print(line)
    if not found:
        print("every include runs downward")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
