#!/usr/bin/env python3
"""A fake text-protocol RFID reader on loopback for the tests.

Usage: text_reader_peer.py SCENARIO LOG

Prints its port on the first line and serves connections one thread each. Every request
line it receives (up to CR LF, or what came before a pause of 0.2 s) is appended to LOG
with CR and LF written as \\r and \\n; "#connect" and "#closed" mark the connections.
SCENARIO is a JSON object mapping a request (CR LF included) to a list of answers, the
n-th used for the n-th time the request comes and the last one after that. An answer is
a list of parts: a text is sent as Latin-1 bytes, a number pauses that many seconds. A
request the scenario does not name gets "OK>\\r\\n" for PING and ATTRIBUTE IDREPORT=OFF
and no answer otherwise.
"""
import json
import socket
import sys
import threading
import time

DEFAULTS = {"PING\r\n": [["OK>\r\n"]], "ATTRIBUTE IDREPORT=OFF\r\n": [["OK>\r\n"]]}


def main():
    scenario = dict(DEFAULTS)
    with open(sys.argv[1], encoding="utf-8") as source:
        scenario.update(json.load(source))
    log_path = sys.argv[2]
    lock = threading.Lock()
    seen = {}

    def log(text):
        with lock:
            with open(log_path, "a", encoding="latin-1") as out:
                out.write(text.replace("\r", "\\r").replace("\n", "\\n") + "\n")

    def answer(connection, request):
        log(request)
        with lock:
            count = seen.get(request, 0)
            seen[request] = count + 1
        answers = scenario.get(request)
        if not answers:
            return
        for part in answers[min(count, len(answers) - 1)]:
            if isinstance(part, (int, float)):
                time.sleep(part)
            else:
                connection.sendall(part.encode("latin-1"))

    def serve(connection):
        log("#connect")
        pending = b""
        connection.settimeout(0.2)
        try:
            while True:
                try:
                    chunk = connection.recv(4096)
                except socket.timeout:
                    if pending:
                        answer(connection, pending.decode("latin-1"))
                        pending = b""
                    continue
                if not chunk:
                    break
                pending += chunk
                while b"\r\n" in pending:
                    line, pending = pending.split(b"\r\n", 1)
                    answer(connection, (line + b"\r\n").decode("latin-1"))
        except OSError:
            pass
        log("#closed")
        connection.close()

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    print(server.getsockname()[1], flush=True)
    while True:
        connection, _ = server.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


if __name__ == "__main__":
    main()
