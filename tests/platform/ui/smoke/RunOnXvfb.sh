#!/bin/sh
# Runs a program on a virtual X server of its own. Xvfb picks a free display number
# itself (-displayfd) and claims it under its lock file, so runs side by side on one
# machine never share or fight over a server. The program's exit code is returned;
# 77 (skipped) when Xvfb is not installed or no server could be started at all, so
# only the program itself can fail the test. In CI (CI is "true") a display that cannot
# be had, or a missing xauth, fails the run (1) instead: the machine is set up to have them.
no_display() {
    echo "$1"
    if [ "${CI:-}" = true ]; then
        echo "CI: the window tests cannot pass by without a display"
        exit 1
    fi
    exit 77
}
# The list of a test program's cases is read without a server (each case then runs as a
# test of its own, on a server of its own).
for argument in "$@"; do
    [ "$argument" = --gtest_list_tests ] && exec "$@"
done
command -v Xvfb >/dev/null 2>&1 || no_display "Xvfb is not installed"
dir=$(mktemp -d "${TMPDIR:-/tmp}/xvfb.XXXXXX") || exit 1
server=
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A fresh cookie: only this run's program may talk to its server. In CI xauth is part of
# the set-up: a server open to every local client is not a run to pass by.
auth=
if ! command -v xauth >/dev/null 2>&1 && [ "${CI:-}" = true ]; then
    echo "xauth is not installed"
    echo "CI: the window tests do not run on a server without a cookie"
    exit 1
fi
if command -v xauth >/dev/null 2>&1; then
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    xauth -q -f "$dir/server" add :0 . "$cookie" 2>/dev/null && auth="-auth $dir/server"
fi

# Xvfb writes the display number to the pipe once it accepts connections; a server
# that cannot start closes the pipe without a number.
mkfifo "$dir/display" || exit 1
display=
for attempt in 1 2 3; do
    # shellcheck disable=SC2086
    Xvfb -displayfd 3 $auth -nolisten tcp -screen 0 1280x1024x24 \
        3>"$dir/display" 2>"$dir/xvfb.log" &
    server=$!
    read -r display <"$dir/display"
    [ -n "$display" ] && break
    wait "$server" 2>/dev/null
    server=
    echo "Xvfb did not start (attempt $attempt):"
    cat "$dir/xvfb.log"
done
[ -n "$display" ] || no_display "no virtual X server could be started"

if [ -n "$auth" ]; then
    xauth -q -f "$dir/client" add ":$display" . "$cookie" 2>/dev/null || exit 1
    XAUTHORITY=$dir/client
    export XAUTHORITY
fi
DISPLAY=:$display
QT_QPA_PLATFORM=xcb
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$dir}
export DISPLAY QT_QPA_PLATFORM XDG_RUNTIME_DIR
unset WAYLAND_DISPLAY
"$@"
