#!/bin/sh
# Runs a program in a network namespace of its own, so that the interfaces it adds and
# changes are seen by nobody else and go with it. The program's exit code is returned;
# 77 (skipped) when this host refuses a namespace (no right to make one) or has no
# unshare. In CI (CI is "true") only a reason of host-skips.txt beside this script skips;
# any other fails the run (1).
. "${0%/*}/HostSkip.sh"
command -v unshare >/dev/null 2>&1 || skip "unshare is not installed"
unshare -n true 2>/dev/null || skip "network namespaces are refused here"
exec unshare -n "$@"
