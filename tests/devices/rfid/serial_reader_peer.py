#!/usr/bin/env python3
"""A fake serial RFID reader on the far end of a pseudo-terminal pair, for the tests.

Usage: serial_reader_peer.py TTY SCENARIO LOG

Prints "1" when it is ready. For each request frame (02 02, 16-bit length, payload, 03)
it appends the payload in hexadecimal to LOG and sends the next answer of SCENARIO, a
JSON list; each answer is a list of parts: {"noise": "hex"} sends bytes as they are,
{"payload": "hex", "check": true|false} sends a whole answer frame that this script
builds, with the checksum when asked; {"raw": "hex"} anything else; {"pause": ms} waits
after what was sent before it has left.
"""
import json
import os
import sys
import termios
import time
import tty


def frame(payload, check):
    length = len(payload)
    head = bytes([length >> 8, length & 0xFF])
    out = b"\x02\x02" + head + payload
    if check:
        out += bytes([0xFF - (sum(head + payload) % 256)])
    return out + b"\x03"


def read_exact(fd, count):
    data = b""
    while len(data) < count:
        chunk = os.read(fd, count - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def main():
    fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    with open(sys.argv[2], encoding="utf-8") as source:
        answers = json.load(source)
    log_path = sys.argv[3]
    print(1, flush=True)
    previous = 0
    try:
        while True:
            byte = read_exact(fd, 1)[0]
            if not (byte == 2 and previous == 2):
                previous = byte
                continue
            previous = 0
            head = read_exact(fd, 2)
            payload = read_exact(fd, head[0] * 256 + head[1])
            read_exact(fd, 1)
            with open(log_path, "a", encoding="ascii") as out:
                out.write(payload.hex().upper() + "\n")
            if not answers:
                continue
            for part in answers.pop(0):
                if "pause" in part:
                    termios.tcdrain(fd)
                    time.sleep(part["pause"] / 1000)
                elif "payload" in part:
                    os.write(fd, frame(bytes.fromhex(part["payload"]), part.get("check", False)))
                else:
                    os.write(fd, bytes.fromhex(part.get("noise", part.get("raw", ""))))
            termios.tcdrain(fd)
    except (EOFError, OSError):
        pass


if __name__ == "__main__":
    main()
