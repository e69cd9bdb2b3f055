# Sourced by the scripts that run a test in a setting this host has to allow (the calling
# script lies beside this file): skip REASON says why the test cannot run here and ends
# with 77 (skipped). In CI (CI is "true") only a reason of host-skips.txt skips; any
# other fails the run (1).
skip() {
    echo "$1"
    if [ "${CI:-}" = true ] && ! grep -qxF -- "$1" "${0%/*}/host-skips.txt"; then
        echo "CI: skipped for a reason the host may not lack"
        exit 1
    fi
    exit 77
}
