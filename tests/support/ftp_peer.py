#!/usr/bin/python3
"""The FTP test peer: pyftpdlib on loopback, plain or with explicit or implicit TLS.

Prints its port on the first line of standard output, then serves until killed. Options
shape the server the way the tests need it: without MLSD/MLST (LIST fallbacks), a PWD
answer in the Windows style, a 227 reply naming another address, no passive mode at all,
a data connection cut in the middle of a download, an upload that is never read, a data
connection secured before its transfer command, clear-text lines sent right behind the
acceptance of AUTH TLS, a server that follows each transfer with "150" lines for ever in
place of its final reply, one that refuses ABOR, one that takes its time over every
listing, and a log of every command line it received (written before the command is
answered).
"""
import argparse
import socket
import struct
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler, DTPHandler, TLS_DTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--root", required=True)
parser.add_argument("--mode", choices=["plain", "explicit", "implicit"], default="plain")
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--no-mlst", action="store_true")
parser.add_argument("--windows-pwd", action="store_true")
parser.add_argument("--pasv-address")
parser.add_argument("--cut-after", type=int, default=0)
parser.add_argument("--reset", action="store_true", help="cut with a reset instead of a close")
parser.add_argument("--early-data-handshake", action="store_true",
                    help="accept a data connection secured before its transfer command (as curl does it)")
parser.add_argument("--inject-after-auth", action="store_true",
                    help="send a clear-text 230 reply in the same packet as the 234 that accepts AUTH")
parser.add_argument("--no-pasv", action="store_true", help="refuse PASV and EPSV (active mode only)")
parser.add_argument("--stall-uploads", action="store_true", help="never read the data of an upload")
parser.add_argument("--endless-preliminary", action="store_true",
                    help="after a transfer, send \"150\" lines for ever instead of the final reply")
parser.add_argument("--refuse-abor", action="store_true", help="answer ABOR with 502")
parser.add_argument("--slow-listing", type=float, default=0,
                    help="wait so many seconds before taking a listing command (LIST, NLST, MLSD)")
parser.add_argument("--log")
options = parser.parse_args()

log = open(options.log, "a", buffering=1) if options.log else None

base = FTPHandler if options.mode == "plain" else TLS_FTPHandler


class CuttingDtp(DTPHandler):
    """Sends the first bytes of a download, then drops the connection."""

    def push_with_producer(self, producer):
        data = producer.more() if hasattr(producer, "more") else b""
        if options.reset:
            self.socket.send(data[: options.cut_after])
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.close()
            return
        self.push(data[: options.cut_after])
        self.close_when_done()


class StallingDtp(DTPHandler):
    """Takes an upload's data connection and never reads from it, as a server that
    stopped reading."""

    def handle_read(self):
        time.sleep(0.01)  # the connection stays readable: no busy loop meanwhile

    handle_read_event = handle_read


class EarlyHandshakeDtp(TLS_DTPHandler):
    """Lets a client secure a data connection before it sends the transfer command (curl
    does): pyftpdlib would take the idle connection for a closed one and drop it. An idle
    secured connection is watched instead, and closed when the client closes it."""

    def _idle_secured(self):
        return not self.receive and not self._initialized and self._ssl_requested

    def readable(self):
        if self._idle_secured():
            return True
        return super().readable()

    def handle_read_event(self):
        if not self._idle_secured() or self._ssl_accepting or self._ssl_closing:
            return super().handle_read_event()
        with self._handle_ssl_want_rw():
            self._ssl_want_read = False
            if not self.recv(4096):
                self.close()


class EndlessPreliminary:
    """A producer of preliminary replies that never runs dry."""

    def more(self):
        return b"150 Still working.\r\n" * 64


class Handler(base):
    def pre_process_command(self, line, cmd, arg):
        if log is not None:
            log.write(line + "\n")
        if options.slow_listing and cmd in ("LIST", "NLST", "MLSD"):
            time.sleep(options.slow_listing)
        return super().pre_process_command(line, cmd, arg)

    def respond(self, resp, *args, **kwargs):
        if options.endless_preliminary and resp.startswith("226"):
            self.push_with_producer(EndlessPreliminary())
            return
        return super().respond(resp, *args, **kwargs)

    def ftp_ABOR(self, line):
        if options.refuse_abor:
            self.respond("502 Command not implemented.")
            return
        return super().ftp_ABOR(line)

    def ftp_AUTH(self, line):
        if options.inject_after_auth and options.mode == "explicit":
            # One write: the client receives both lines before it starts its handshake.
            self.respond("234 AUTH TLS successful.\r\n230 INJECTED")
            self.secure_connection(self.ssl_context)
            return
        return super().ftp_AUTH(line)

    def ftp_PWD(self, line):
        if options.windows_pwd:
            self.respond('257 "C:\\ftp" is the current directory.')
            return
        return super().ftp_PWD(line)


if options.no_mlst:
    Handler.proto_cmds = {k: v for k, v in base.proto_cmds.items() if k not in ("MLSD", "MLST")}
if options.no_pasv:
    Handler.proto_cmds = {k: v for k, v in Handler.proto_cmds.items() if k not in ("PASV", "EPSV")}
if options.cut_after:
    Handler.dtp_handler = CuttingDtp
if options.stall_uploads:
    Handler.dtp_handler = StallingDtp
if options.mode != "plain":
    if options.early_data_handshake:
        Handler.dtp_handler = EarlyHandshakeDtp
    Handler.certfile = options.cert
    Handler.keyfile = options.key
    Handler.tls_control_required = True
    Handler.tls_data_required = True
if options.mode == "implicit":
    class ImplicitHandler(Handler):
        def handle(self):
            self.secure_connection(self.get_ssl_context())

        def handle_ssl_established(self):
            FTPHandler.handle(self)

    Handler = ImplicitHandler

authorizer = DummyAuthorizer()
authorizer.add_user("dev", "pw", options.root, perm="elradfmwMT")
Handler.authorizer = authorizer
Handler.banner = "Ready"
if options.pasv_address:
    Handler.masquerade_address = options.pasv_address
Handler.passive_ports = None

server = FTPServer(("127.0.0.1", 0), Handler)
print(server.address[1], flush=True)
server.serve_forever()
