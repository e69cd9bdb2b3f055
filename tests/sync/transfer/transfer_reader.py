#!/usr/bin/env python3
"""Reads a transfer file (.QDF) or a parameter file (.QDD) the way the server does and
prints its records, one line each: the fields joined by TAB, the parts of a column
descriptor joined by "~". Anything that breaks the layout (bytes outside a record, a
record without its end and CR LF, text that is not UTF-8) ends the run with status 1."""
import sys

RS, RE, SS, FS = b"\x02", b"\x03", b"\x04", b"\x08"


def records(data, lettered):
    at = 0
    while at < len(data):
        if data[at:at + 1] != RS:
            raise ValueError("byte %d is no record start" % at)
        end = data.find(RE, at)
        if end < 0 or data[end + 1:end + 3] != b"\r\n":
            raise ValueError("record at %d has no end and line end" % at)
        body = data[at + 1:end]
        at = end + 3
        if lettered:
            letter, rest = body[:1], body[1:]
            if not rest.startswith(FS):
                raise ValueError("record at %d has no separator after its letter" % at)
            fields = [letter] + rest[1:].split(FS)
        else:
            fields = body.split(FS)
        yield [f.decode("utf-8", errors="strict").replace(SS.decode(), "~") for f in fields]


def main():
    kind, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as handle:
        data = handle.read()
    if data.startswith(b"\xef\xbb\xbf"):
        print("byte-order mark", file=sys.stderr)
        return 1
    try:
        for fields in records(data, kind == "qdf"):
            print("\t".join(fields))
    except ValueError as error:
        print(error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
