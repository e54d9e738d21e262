#!/usr/bin/env python3
"""A small stand-in for the Ruvo web service, served over HTTPS on the loopback interface.

It answers the paths the desktop shell relies on: the dashboard that the window opens,
/api/health for the offline screen's probe and /icons/icon-192x192.png for the title strip.
The certificate comes from the development CA (scripts/dev-ca.sh), which only development
builds of the shell trust. With --releases it also serves a release folder under /releases/,
for builds whose update endpoint lies on the service's own origin (the test builds).
"""

import argparse
import http.server
import signal
import ssl
import sys
from pathlib import Path

SITE = Path(__file__).resolve().parent / "site"

# Path -> (file under SITE, content type). Nothing else is served.
ROUTES = {
    "/dashboard": ("dashboard.html", "text/html; charset=utf-8"),
    "/demo.css": ("demo.css", "text/css; charset=utf-8"),
    "/demo.js": ("demo.js", "text/javascript; charset=utf-8"),
    "/icons/icon-192x192.png": ("icons/icon-192x192.png", "image/png"),
}


class DemoHandler(http.server.BaseHTTPRequestHandler):
    server_version = "RuvoDemo/1"
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        self._answer(send_body=True)

    def do_HEAD(self):
        self._answer(send_body=False)

    def _answer(self, send_body):
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        if self.server.releases and self.server.releases.serves(path):
            self.server.releases.answer(self, path, send_body)
        elif path == "/":
            self._send(302, b"", "text/plain", send_body, {"Location": "/dashboard"})
        elif path == "/api/health":
            self._send(200, b'{"status":"ok"}', "application/json", send_body,
                       {"Cache-Control": "no-store"})
        elif path in ROUTES:
            name, content_type = ROUTES[path]
            self._send(200, (SITE / name).read_bytes(), content_type, send_body)
        else:
            self._send(404, b"No encontrado\n", "text/plain; charset=utf-8", send_body)

    def _send(self, status, body, content_type, send_body, headers=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if send_body:
            self.wfile.write(body)

    def log_message(self, format, *args):
        if self.server.verbose:
            super().log_message(format, *args)


class DemoServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that does not trust the development CA ends the handshake; that is no fault.
        if isinstance(sys.exc_info()[1], (ssl.SSLError, ConnectionError)):
            return
        super().handle_error(request, client_address)


def make_server(host, port, cert, key, handler=DemoHandler, verbose=False):
    server = DemoServer((host, port), handler)
    server.verbose = verbose
    server.releases = None
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    # The handshake runs in the request's own thread, so a slow client holds up no other.
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
    return server


def server_arguments(description, port):
    """The command line every demo server starts from: where it listens, its certificate and
    key, and whether it logs each request; a server adds its own options."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=port)
    parser.add_argument("--cert", required=True, help="server certificate (PEM)")
    parser.add_argument("--key", required=True, help="server key (PEM)")
    parser.add_argument("--verbose", action="store_true", help="log every request")
    return parser


def server_from_arguments(args, handler=DemoHandler):
    return make_server(args.host, args.port, args.cert, args.key, handler=handler,
                       verbose=args.verbose)


def serve_until_stopped(server, banner):
    """Serves until Ctrl+C or SIGTERM, which the run script sends, and ends as cleanly on
    either."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print(banner, file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    except (KeyboardInterrupt, SystemExit):
        pass
    finally:
        server.server_close()


def main():
    parser = server_arguments(__doc__.splitlines()[0], 8443)
    parser.add_argument("--releases", help="a folder of releases to serve under /releases/")
    parser.add_argument("--release-rate", type=int, help="bytes a second for packages")
    args = parser.parse_args()

    server = server_from_arguments(args)
    if args.releases:
        from release_server import ReleaseFolder  # it builds on this module
        server.releases = ReleaseFolder(args.releases, args.release_rate)
    serve_until_stopped(server, f"Demo service on https://localhost:{server.server_address[1]}"
                                "/dashboard")


if __name__ == "__main__":
    main()
