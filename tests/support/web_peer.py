#!/usr/bin/python3
"""The HTTP test peer: Python's http.server on loopback, plain or over TLS.

Prints its port on the first line of standard output, then serves until killed. Every
request is recorded as one JSON line (method, the request target as sent, headers, the
header lines the parser took for none, such as a name of other than ASCII, and the body in
hex) in the log file. Answers come from a JSON script keyed by path (the request
target without its query): status, reason, headers, body (text, or hex in "bodyHex"),
"repeat" (the body sent that many times), "delay" (seconds before answering) and
"chunked"; "{own-port}" in a header's value stands for the peer's port. Unknown paths answer 200 with "hello". With --client-ca the TLS peer asks for a
client certificate and refuses a client without one signed by that CA. A proxy sees absolute targets, so the
same peer records what a client sends through a proxy.
"""
import argparse
import json
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

parser = argparse.ArgumentParser()
parser.add_argument("--script")
parser.add_argument("--log", required=True)
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--client-ca")
options = parser.parse_args()

script = {}
if options.script:
    with open(options.script, encoding="utf-8") as stream:
        script = json.load(stream)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        with open(options.log, "a", encoding="utf-8") as log:
            log.write(json.dumps({"method": self.command, "target": self.path,
                                  "version": self.request_version,
                                  "headers": [[k, v] for k, v in self.headers.items()],
                                  "headerRest": self.headers.get_payload(),
                                  "body": body.hex()}) + "\n")
        path = urlsplit(self.path).path
        entry = script.get(path, {})
        time.sleep(entry.get("delay", 0))
        data = bytes.fromhex(entry["bodyHex"]) if "bodyHex" in entry else entry.get("body", "hello").encode("utf-8")
        data = data * entry.get("repeat", 1)
        self.send_response(entry.get("status", 200), entry.get("reason"))
        for name, value in entry.get("headers", {}).items():
            self.send_header(name, value.replace("{own-port}", str(self.server.server_address[1])))
        if entry.get("chunked"):
            self.end_headers()
            for start in range(0, len(data), 7001):
                self.wfile.write(data[start:start + 7001])
                self.wfile.flush()
            return
        if not entry.get("noLength"):
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def __getattr__(self, name):
        if name.startswith("do_"):
            return self.answer
        raise AttributeError(name)


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
if options.cert:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)
    if options.client_ca:
        context.verify_mode = ssl.CERT_REQUIRED
        context.load_verify_locations(options.client_ca)
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
