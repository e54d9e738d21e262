#!/usr/bin/env python3
"""A local release server for the demo: serves the files that scripts/ruvo-release writes
(latest.json, the packages and their signatures) from one folder under /releases/, over HTTPS
on the loopback interface, as a static file host would.

Packages can be sent at a limited rate (--rate), so that a person can watch the download's
progress on the dashboard; on the loopback interface it would otherwise be over at once.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from demo_service import (DemoHandler, serve_until_stopped, server_arguments,  # noqa: E402
                          server_from_arguments)

PREFIX = "/releases/"
CHUNK = 64 * 1024


class ReleaseFolder:
    """The files of one folder, by name; nothing below it and no hidden files."""

    def __init__(self, folder, rate=None):
        self.folder = os.path.abspath(folder)
        self.rate = rate  # bytes a second for packages, or None for as fast as possible

    def serves(self, path):
        return path.startswith(PREFIX)

    def answer(self, handler, path, send_body):
        name = path[len(PREFIX):]
        file = os.path.join(self.folder, name)
        if "/" in name or name.startswith(".") or not os.path.isfile(file):
            handler._send(404, b"No encontrado\n", "text/plain; charset=utf-8", send_body)
            return
        with open(file, "rb") as content:
            # Read at once: the release tool replaces files by renaming, never in place.
            data = content.read()
        is_manifest = name.endswith(".json")
        handler.send_response(200)
        handler.send_header("Content-Type",
                            "application/json" if is_manifest else "application/octet-stream")
        handler.send_header("Content-Length", str(len(data)))
        handler.send_header("Cache-Control", "no-store")
        handler.end_headers()
        if send_body:
            self._send_body(handler, data, paced=not is_manifest and self.rate)

    def _send_body(self, handler, data, paced):
        started = time.monotonic()
        for offset in range(0, len(data), CHUNK):
            if paced:
                due = started + offset / self.rate
                time.sleep(max(0.0, due - time.monotonic()))
            handler.wfile.write(data[offset:offset + CHUNK])
            handler.wfile.flush()


class ReleaseHandler(DemoHandler):
    server_version = "RuvoReleases/1"

    def _answer(self, send_body):
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        if self.server.releases.serves(path):
            self.server.releases.answer(self, path, send_body)
        else:
            self._send(404, b"No encontrado\n", "text/plain; charset=utf-8", send_body)


def main():
    parser = server_arguments(__doc__.splitlines()[0], 8444)
    parser.add_argument("--folder", required=True, help="the folder served under /releases/")
    parser.add_argument("--rate", type=int, help="bytes a second at which packages are sent")
    args = parser.parse_args()

    server = server_from_arguments(args, handler=ReleaseHandler)
    server.releases = ReleaseFolder(args.folder, args.rate)
    serve_until_stopped(server, "Release server on https://localhost:%d%slatest.json, serving %s"
                        % (server.server_address[1], PREFIX, server.releases.folder))


if __name__ == "__main__":
    main()
