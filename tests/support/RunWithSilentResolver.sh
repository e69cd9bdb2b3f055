#!/bin/sh
# Runs a program in network and mount namespaces of its own whose resolver is 127.0.0.1
# with a long time-out (the program binds that address's port 53 and never answers), and
# with QCLIENT_SILENT_RESOLVER set: a name look-up there waits until the caller's own
# bound. The program's exit code is returned; 77 (skipped) when this host refuses the
# namespaces or lacks the tools. In CI (CI is "true") only a reason of host-skips.txt
# beside this script skips; any other fails the run (1).
. "${0%/*}/HostSkip.sh"
command -v unshare >/dev/null 2>&1 || skip "unshare is not installed"
command -v ip >/dev/null 2>&1 || skip "ip is not installed"
unshare -rnm true 2>/dev/null || skip "network namespaces are refused here"
conf=$(mktemp) || exit 1
trap 'rm -f "$conf"' EXIT
printf 'nameserver 127.0.0.1\noptions timeout:30 attempts:1\n' >"$conf"
QCLIENT_SILENT_RESOLVER=1 unshare -rnm sh -c '
    ip link set lo up || exit 1
    mount --bind "$1" /etc/resolv.conf || exit 1
    shift
    exec "$@"' sh "$conf" "$@"
