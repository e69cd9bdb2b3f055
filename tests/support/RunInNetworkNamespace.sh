#!/bin/sh
# Runs a program in a network namespace of its own, so that the interfaces it adds and
# changes are seen by nobody else and go with it. The program's exit code is returned;
# 77 (skipped) when this host refuses a namespace (no right to make one).
command -v unshare >/dev/null 2>&1 || { echo "unshare is not installed"; exit 77; }
unshare -n true 2>/dev/null || { echo "network namespaces are refused here"; exit 77; }
exec unshare -n "$@"
