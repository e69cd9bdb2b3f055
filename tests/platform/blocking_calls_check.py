#!/usr/bin/env python3
"""Fails when a call that can hold a thread waiting is made outside the serving layer.

The page's thread never blocks: every wait on a peer, a device, the host or the time goes
through the serving wait of src/platform (PollServing and the waits of Threads.h), which
keeps taking the host's events and the work handed to the page, and ends when the run is
asked to end. The calls that wait on their own (connect, TLS handshakes, reads and writes
on blocking sockets, a whole HTTP transfer, name look-ups, a serial line's drain, poll and
its kin, the sleeps, a process's end) are therefore made only by the few objects of
SERVING_LAYER, each on descriptors that do not block or on a thread of its own. Worker
threads wait through the same functions (PollServing polls at once on a thread without a
server), so the rule has no exception for them.

It reads what the compiler made of the code, as file_access_check.py does (the walk both
share is object_check.py): every object compiled from src (the build's
compile_commands.json names them), its undefined symbols (nm -u, demangled;
std::this_thread::sleep_for comes out as nanosleep or clock_nanosleep, poll under
_FORTIFY_SOURCE as __poll_chk) and the function names its data holds as whole texts (a library bound at its first use finds its functions by name).
Whether a socket blocks or whether waitpid is given WNOHANG cannot be read from a symbol:
those calls count as blocking wherever they appear.

Usage: blocking_calls_check.py SOURCE_ROOT BUILD_FOLDER
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import object_check  # noqa: E402

# The calls that can wait, as objects name them (fortified and time64 forms included).
BLOCKING_CALLS = set("""
connect __connect
SSL_connect SSL_do_handshake SSL_accept SSL_read SSL_read_ex SSL_peek SSL_peek_ex SSL_write SSL_write_ex
curl_easy_perform
getaddrinfo getaddrinfo_a gethostbyname gethostbyname_r gethostbyname2 gethostbyname2_r getnameinfo
gethostbyaddr gethostbyaddr_r res_query res_search res_nquery res_nsearch
tcdrain
poll __poll_chk ppoll __ppoll_chk select pselect epoll_wait epoll_pwait epoll_pwait2
sleep usleep nanosleep __nanosleep clock_nanosleep __clock_nanosleep __clock_nanosleep_time64 thrd_sleep
wait wait3 wait4 waitpid waitid
system popen pclose
sdp_connect sdp_service_search_req sdp_service_attr_req sdp_service_search_attr_req hci_inquiry
dbus_connection_send_with_reply_and_block dbus_pending_call_block dbus_connection_read_write
dbus_connection_read_write_dispatch dbus_connection_flush
sqlite3_busy_timeout sqlite3_sleep
""".split())
# Whole texts of an object's data that name a function bound by name: only the names that
# nothing but that function would be called (a vendor's "connect" or a "wait" of a message
# is no C library call; "system" and "popen" stand in the list of calls a loaded library
# may not bind).
BOUND_NAMES = BLOCKING_CALLS - {"connect", "poll", "select", "sleep", "wait", "system", "popen", "pclose"}
# The standard library's own sleeps where it does not inline them.
BLOCKING_SYMBOL_PREFIXES = ("std::this_thread::__sleep_for(",)

# The serving layer: the objects that may make those calls, by source, each with why.
SERVING_LAYER = {
    "src/platform/Threads.cpp": "the serving wait itself (PollServing), the waits and sleeps of Threads.h",
    "src/platform/Sockets.cpp": "connects on non-blocking sockets waited for through PollServing, and the "
                                "name look-ups' worker threads, whose end the caller waits for there",
    "src/platform/TlsSocket.cpp": "TLS handshakes, reads and writes on sockets made non-blocking for them, "
                                  "each want-read or want-write waited for through PollServing",
    "src/platform/OpenSslLibrary.cpp": "libssl's functions, bound by name at their first use; TlsSocket.cpp is "
                                       "their one caller",
    "src/platform/Processes.cpp": "a process's end: its pidfd polled between the serving work, reaped with "
                                  "WNOHANG; the only blocking reaps are on a reaper thread of its own and of a "
                                  "traced process already stopped",
    "src/platform/DialUpHost.cpp": "the dial-up tool's end: its pidfd waited for through PollServing, reaped "
                                   "with WNOHANG",
    "src/platform/SystemBus.cpp": "calls to the system's services: the answer waited for on the bus "
                                  "connection's socket through PollServing, read and handed on with no "
                                  "time to wait",
    "src/companion/TlsExchange.cpp": "the companion's TLS library, bound by name as the companion brings it, "
                                     "driven on a non-blocking socket with every wait through the serving wait",
    "src/companion/OpenSslLibraries.cpp": "hands the linked TLS functions to the companion under their names; "
                                          "TlsExchange.cpp is their one caller",
}

# Objects allowed one blocking call outside the serving layer, each with its reason.
# An entry that no object needs any more fails the check, so the list stays exact.
EXCEPTIONS = {
    ("src/platform/BluetoothSockets.cpp", "sdp_connect"):
        "BlueZ's service-record client, on a worker of its own whose end the page waits for through "
        "PollServing",
    ("src/platform/BluetoothSockets.cpp", "sdp_service_search_attr_req"):
        "the same worker's question to the device",
    ("src/platform/HostSystemEvents.cpp", "dbus_connection_send_with_reply_and_block"):
        "the host events' watcher, a thread of its own",
    ("src/platform/HostSystemEvents.cpp", "dbus_connection_read_write"):
        "the host events' watcher, a thread of its own, with no time to wait (its bus polled before)",
    ("src/voice/speech/EspeakTtsLibrary.cpp", "nanosleep"):
        "the speech library, a library of its own that links none of the program's code: a text "
        "spoken to its end waits there until played, on the speaking thread the engine starts for "
        "it and waits for through the serving wait",
    ("src/platform/Diagnostics.cpp", "poll"):
        "a look with no time to wait (0 ms) whether standard error takes a line at once, for the "
        "watchdog's last line and where no writer thread could be made; the program's lines are "
        "written by a thread of its own",
    ("src/runtime/Database.cpp", "sqlite3_busy_timeout"):
        "SQLite's own busy handler sleeps inside the statement while another program holds the database, "
        "bounded by the busy time-out of 1 s; a handler that served the page's work there could run "
        "statements on the connection that is busy",
}


def refused_symbol(name):
    """The name under which an undefined symbol (demangled) counts as blocking, or None."""
    bare = name.split("@")[0]
    if bare in BLOCKING_CALLS:
        return bare
    if bare.startswith(BLOCKING_SYMBOL_PREFIXES):
        return bare.split("(")[0]
    return None


def object_findings(objects):
    """{object: sorted blocking names} of the given object files."""
    return object_check.object_findings(objects, refused_symbol, BOUND_NAMES)


def compiled_objects(root, build):
    """(source relative to root, object path) of every object compiled from src."""
    return object_check.compiled_objects(root, build)


def check_objects(sources_and_objects, serving=None, exceptions=None):
    """The problems of the objects: (source, object) pairs. An exception that no object
    needs any more fails too, so the list stays exact."""
    return object_check.check_objects(sources_and_objects, object_findings,
                                      EXCEPTIONS if exceptions is None else exceptions,
                                      "%s: %s is an exception no object has any more",
                                      SERVING_LAYER if serving is None else serving)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1])
        return 2
    problems = check_objects(compiled_objects(sys.argv[1], sys.argv[2]))
    for problem in problems:
        print(problem)
    if problems:
        print("A call that can block its thread is made outside the serving layer: connect, look up, "
              "hand-shake, read, write, drain, poll or sleep through src/platform (Sockets.h, TlsSocket.h, "
              "SerialPort.h, Threads.h: PollServing).")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
