#!/usr/bin/env python3
"""A scripted HTTPS release server for the updater tests, on 127.0.0.1 only.

Prints its port on the first line of standard output. Every request is answered from the
routes file, read afresh per request so a test can change the script between cases:
  {"/path?query": {"status": 200, "headers": {...}, "body": "text" | "body_file": "path",
                   "content_length": "auto" | "none" (chunked) | "<literal value>",
                   "drop_after": N, "stall_after": N, "chunk_size": N,
                   "ranges": true, "cut_at": N, "cut_once": true}}
With "ranges", a request for "bytes=N-" gets 206 and the rest of the body, unless its If-Range
names another validator than the route's ETag (or else Last-Modified) header: then the whole
body, as a server whose file changed answers. "cut_at" closes the connection when the answer
reaches byte N of the whole body; with "cut_once" only the route's first answer is cut.
Unknown paths answer 404. Each request is appended to the log file as one JSON line.
"""
import argparse
import json
import os
import re
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    log_lock = threading.Lock()
    cut_routes = set()  # the routes whose one cut was made, by script version

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *_):
            pass

        def do_GET(self):
            with log_lock, open(args.log, "a") as log:
                log.write(json.dumps({"path": self.path,
                                      "headers": {k.lower(): v for k, v in self.headers.items()}}) + "\n")
            with open(args.routes) as routes_file:
                route = json.load(routes_file).get(self.path)
            if route is None:
                route = {"status": 404, "body": "not found"}
            if "body_file" in route:
                with open(route["body_file"], "rb") as body_file:
                    body = body_file.read()
            else:
                body = route.get("body", "").encode()

            status = route.get("status", 200)
            headers = dict(route.get("headers", {}))
            start = self.range_start(route, headers, len(body))
            if start is not None:
                status = 206
                headers["Content-Range"] = "bytes %d-%d/%d" % (start, len(body) - 1, len(body))
            start = start or 0
            body = body[start:]
            if "cut_at" in route:
                key = (self.path, os.stat(args.routes).st_mtime_ns)
                with log_lock:
                    cut = not route.get("cut_once") or key not in cut_routes
                    cut_routes.add(key)
                if cut:
                    route = dict(route, drop_after=max(0, route["cut_at"] - start))

            self.send_response(status)
            for name, value in headers.items():
                self.send_header(name, value)
            length = route.get("content_length", "auto")
            chunked = length == "none"
            if length == "auto":
                self.send_header("Content-Length", str(len(body)))
            elif chunked:
                self.send_header("Transfer-Encoding", "chunked")
            else:
                self.send_header("Content-Length", length)
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True

            if "stall_after" in route:
                # Sends the first bytes, then nothing, with the connection held open.
                self.wfile.write(body[: route["stall_after"]])
                self.wfile.flush()
                time.sleep(60)
                return
            if "drop_after" in route:
                body = body[: route["drop_after"]]
            step = route.get("chunk_size", 0) or len(body) or 1
            for start in range(0, len(body), step):
                piece = body[start:start + step]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece) if chunked else piece)
                self.wfile.flush()
                if route.get("chunk_size"):
                    time.sleep(0.002)
            if chunked and "drop_after" not in route:
                self.wfile.write(b"0\r\n\r\n")

        def range_start(self, route, headers, size):
            """The first byte of the part asked for, when the route answers it with one."""
            if not route.get("ranges"):
                return None
            match = re.fullmatch(r"bytes=(\d+)-", self.headers.get("Range", ""))
            if not match or int(match.group(1)) >= size:
                return None
            validator = headers.get("ETag", headers.get("Last-Modified"))
            asked = self.headers.get("If-Range")
            if asked is not None and asked != validator:
                return None
            return int(match.group(1))

    class Server(ThreadingHTTPServer):
        daemon_threads = True

        def handle_error(self, request, client_address):
            pass  # refused handshakes and dropped connections are part of the script

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server = Server(("127.0.0.1", 0), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
