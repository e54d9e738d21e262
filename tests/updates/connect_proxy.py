#!/usr/bin/env python3
"""An HTTP proxy for the updater tests, on 127.0.0.1 only: it tunnels CONNECT requests.

Prints its port on the first line of standard output. Host names ending in ".invalid" (which
no resolver knows) are reached at 127.0.0.1, so a server there is reachable only through this
proxy. With --credentials user:password it asks for Basic authentication (407) until a request
brings them. Each request is appended to the log file as one JSON line:
  {"target": "host:port", "authorized": true | false}
"""
import argparse
import base64
import json
import select
import socket
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--credentials")
    args = parser.parse_args()
    expected = None
    if args.credentials:
        expected = "Basic " + base64.b64encode(args.credentials.encode()).decode()
    log_lock = threading.Lock()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *_):
            pass

        def do_CONNECT(self):
            authorized = expected is None or self.headers.get("Proxy-Authorization") == expected
            with log_lock, open(args.log, "a") as log:
                log.write(json.dumps({"target": self.path, "authorized": authorized}) + "\n")
            if not authorized:
                self.send_response(407)
                self.send_header("Proxy-Authenticate", 'Basic realm="bufete"')
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            host, _, port = self.path.rpartition(":")
            if host.endswith(".invalid"):
                host = "127.0.0.1"
            try:
                upstream = socket.create_connection((host, int(port)), timeout=10)
            except OSError:
                self.send_response(502)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(200, "Connection established")
            self.end_headers()
            self.close_connection = True
            sockets = [self.connection, upstream]
            try:
                while True:
                    readable, _, _ = select.select(sockets, [], [], 30)
                    if not readable:
                        break
                    for source in readable:
                        data = source.recv(65536)
                        if not data:
                            return
                        (upstream if source is self.connection else self.connection).sendall(data)
            finally:
                upstream.close()

    class Server(ThreadingHTTPServer):
        daemon_threads = True

        def handle_error(self, request, client_address):
            pass

    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
