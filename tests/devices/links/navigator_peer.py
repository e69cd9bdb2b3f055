#!/usr/bin/env python3
# A stand-in navigator for the navigator link tests. It listens on a loopback port
# (printed on its first line), takes request documents that end in an empty line, writes
# the n-th one to <folder>/request-<n>.txt and answers with the bytes of
# <folder>/answer-<n>.txt when the test wrote that file (else it stays silent). Each
# connection that the far end closes is counted in <folder>/closed.txt.
import os
import socket
import sys
import threading

folder = sys.argv[1]
lock = threading.Lock()
state = {"requests": 0, "closed": 0}


def serve(connection):
    buffer = b""
    while True:
        try:
            data = connection.recv(4096)
        except OSError:
            data = b""
        if not data:
            break
        buffer += data
        while True:
            # Line ends between documents belong to no request.
            buffer = buffer.lstrip(b"\r\n")
            end = buffer.find(b"\r\n\r\n")
            if end < 0:
                break
            request, buffer = buffer[:end + 4], buffer[end + 4:]
            with lock:
                state["requests"] += 1
                number = state["requests"]
            with open(os.path.join(folder, "request-%d.txt" % number), "wb") as out:
                out.write(request)
            answer = os.path.join(folder, "answer-%d.txt" % number)
            if os.path.exists(answer):
                with open(answer, "rb") as source:
                    connection.sendall(source.read())
    with lock:
        state["closed"] += 1
        with open(os.path.join(folder, "closed.txt"), "w") as out:
            out.write(str(state["closed"]))
    connection.close()


server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(8)
print(server.getsockname()[1], flush=True)
while True:
    connection, _ = server.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
