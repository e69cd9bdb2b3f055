#!/usr/bin/python3
"""The tax authority's stand-in for the transport document tests: TLS on loopback that
asks for a client certificate signed by the given CA.

Prints its port on the first line of standard output, then serves one connection after
another until killed. Each connection is logged as one JSON line: a failed handshake as
{"handshake": reason}; a request as its request line, headers, body (UTF-8 text), the
body's byte count and the client certificate's subject. The answer comes from the JSON
script: "body" (text, sent as UTF-8), "repeat" (the body that many times), "delay"
(seconds before answering), "trickle" (seconds between one body and the next of the
repeats) and "silent" (close without answering).
"""
import argparse
import json
import socket
import ssl
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("--cert", required=True)
parser.add_argument("--key", required=True)
parser.add_argument("--client-ca", required=True)
parser.add_argument("--log", required=True)
parser.add_argument("--script", required=True)
parser.add_argument("--port", type=int, default=0)
options = parser.parse_args()

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(options.cert, options.key)
context.load_verify_locations(options.client_ca)
context.verify_mode = ssl.CERT_REQUIRED

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", options.port))
listener.listen(5)
print(listener.getsockname()[1], flush=True)


def log(entry):
    with open(options.log, "a", encoding="utf-8") as stream:
        stream.write(json.dumps(entry) + "\n")


def read_request(connection):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(65536)
        if not chunk:
            return None
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("utf-8").split("\r\n")
    headers = []
    length = 0
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers.append([name, value.strip()])
        if name.lower() == "content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = connection.recv(65536)
        if not chunk:
            break
        body += chunk
    return {"requestLine": lines[0], "headers": headers, "body": body.decode("utf-8"),
            "bodyBytes": len(body), "contentLength": length}


while True:
    raw, _ = listener.accept()
    try:
        connection = context.wrap_socket(raw, server_side=True)
    except (ssl.SSLError, OSError) as error:
        log({"handshake": str(error)})
        raw.close()
        continue
    try:
        request = read_request(connection)
        if request is None:
            log({"request": None})
            continue
        subject = dict(item[0] for item in connection.getpeercert().get("subject", ()))
        request["clientSubject"] = subject.get("commonName", "")
        log(request)
        with open(options.script, encoding="utf-8") as stream:
            script = json.load(stream)
        if script.get("delay"):
            time.sleep(script["delay"])
        if not script.get("silent"):
            body = script.get("body", "").encode("utf-8")
            if script.get("trickle"):
                for _ in range(script.get("repeat", 1)):
                    connection.sendall(body)
                    time.sleep(script["trickle"])
            else:
                connection.sendall(body * script.get("repeat", 1))
    except (ssl.SSLError, OSError) as error:
        log({"error": str(error)})
    finally:
        try:
            connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        connection.close()
