#!/usr/bin/env python3
"""Draws the Ruvo mark (a white R on a rounded square in the brand greens) and writes every
icon file of the bundle into icons/. Needs ImageMagick's `convert`.

    python3 tools/draw_icons.py [output-dir]
"""
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

MASTER_SIZE = 1024
# Rounded square, brand gradient from the top-left to the bottom-right corner.
LIGHT_GREEN, DARK_GREEN = "#10b981", "#059669"
SQUARE = "roundrectangle 40,40 983,983 224,224"
# The R: stem, bowl and leg as one stroked path with round ends.
MARK = ("stroke-linecap round stroke-linejoin round "
        "path 'M 344,748 L 344,276 L 528,276 A 132,132 0 0 1 528,540 L 344,540 "
        "M 504,540 L 680,748'")
MARK_WIDTH = 104

# Written without time chunks, so drawing again gives the same bytes.
PNG_OPTIONS = ["-strip", "-define", "png:exclude-chunks=date,time"]


def run(*args):
    subprocess.run(["convert", *args], check=True)


def draw_master(path):
    size = f"{MASTER_SIZE}x{MASTER_SIZE}"
    run("-size", size, "-define", "gradient:direction=SouthEast",
        f"gradient:{LIGHT_GREEN}-{DARK_GREEN}",
        "(", "-size", size, "xc:none", "-fill", "white", "-draw", SQUARE, ")",
        "-compose", "CopyOpacity", "-composite",
        "-fill", "none", "-stroke", "white", "-strokewidth", str(MARK_WIDTH), "-draw", MARK,
        *PNG_OPTIONS, f"PNG32:{path}")


def write_png(master, size, path):
    # PNG32: 8 bits a channel with alpha, which the build's icon decoder expects.
    run(str(master), "-resize", f"{size}x{size}", *PNG_OPTIONS, f"PNG32:{path}")


def write_icns(entries, path):
    """entries: (type, PNG bytes); an ICNS file is a length-prefixed list of typed blocks."""
    body = b"".join(kind + struct.pack(">I", 8 + len(data)) + data for kind, data in entries)
    path.write_bytes(b"icns" + struct.pack(">I", 8 + len(body)) + body)


def main():
    repo = Path(__file__).resolve().parent.parent
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else repo / "icons"
    out.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        master = work / "master.png"
        draw_master(master)
        for size, name in [(32, "32x32.png"), (128, "128x128.png"), (256, "128x128@2x.png"),
                           (512, "icon.png")]:
            write_png(master, size, out / name)
        icns_sizes = {b"ic07": 128, b"ic08": 256, b"ic09": 512, b"ic10": 1024}
        entries = []
        for kind, size in icns_sizes.items():
            png = work / f"icns-{size}.png"
            write_png(master, size, png)
            entries.append((kind, png.read_bytes()))
        write_icns(entries, out / "icon.icns")
        run(str(master), "-define", "icon:auto-resize=256,128,64,48,32,16", str(out / "icon.ico"))


if __name__ == "__main__":
    main()
