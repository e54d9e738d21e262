#!/usr/bin/env python3
"""A scripted HTTPS release server for the updater tests, on 127.0.0.1 only.

Prints its port on the first line of standard output. Every request is answered from the
routes file, read afresh per request so a test can change the script between cases:
  {"/path?query": {"status": 200, "headers": {...}, "body": "text" | "body_file": "path",
                   "content_length": "auto" | "none" (chunked) | "<literal value>",
                   "drop_after": N, "stall_after": N, "chunk_size": N}}
Unknown paths answer 404. Each request is appended to the log file as one JSON line.
"""
import argparse
import json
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

            self.send_response(route.get("status", 200))
            for name, value in route.get("headers", {}).items():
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
