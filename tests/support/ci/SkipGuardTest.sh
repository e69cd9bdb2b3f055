#!/bin/sh
# Tests: in CI (CI is "true") a test skipped for a missing tool or display fails the run,
# while a reason of host-skips.txt still skips; outside CI every skip stays a skip. A
# tool asked for and missing fails the test in CI whatever the test does then. The
# probe is a GoogleTest program that skips for the reason it is given; the window tests'
# script runs without Xvfb on the PATH and with an Xvfb that cannot start; the namespace
# script runs without unshare and with an unshare that is refused. The Python scripts'
# guard is fed its own probe (skip_guard_probe.py) the same reasons.
# Usage: SkipGuardTest.sh PROBE TESTS_SOURCE_DIR
probe=$1
tests=$2
failures=0
dir=$(mktemp -d "${TMPDIR:-/tmp}/skipguard.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT

# expect NAME CODE PATTERN COMMAND...: the command ends with CODE and its output holds
# PATTERN ("!" before it: does not hold it).
expect() {
    name=$1 code=$2 pattern=$3
    shift 3
    "$@" >"$dir/out" 2>&1
    got=$?
    ok=1
    [ "$got" -eq "$code" ] || ok=0
    case $pattern in
        !*) grep -qF -- "${pattern#!}" "$dir/out" && ok=0 ;;
        *) grep -qF -- "$pattern" "$dir/out" || ok=0 ;;
    esac
    if [ $ok -eq 1 ]; then
        echo "ok: $name"
    else
        echo "FAILED: $name (exit $got, wanted $code; output:)"
        cat "$dir/out"
        failures=$((failures + 1))
    fi
}

missing="xz is not installed"
lawful="this test needs the rights to capture (root)"
expect "outside CI a missing tool skips" 0 "[  SKIPPED ]" \
    env -u CI QCLIENT_PROBE_SKIP="$missing" "$probe"
expect "in CI a missing tool fails" 1 "[  FAILED  ]" \
    env CI=true QCLIENT_PROBE_SKIP="$missing" "$probe"
expect "in CI a failed skip is not reported as skipped" 1 "![  SKIPPED ]" \
    env CI=true QCLIENT_PROBE_SKIP="$missing" "$probe"
expect "in CI a skip in the suite's set-up fails" 1 "$missing" \
    env CI=true QCLIENT_PROBE_SKIP="$missing" QCLIENT_PROBE_IN_SUITE=1 "$probe"
expect "in CI a skip without a reason fails" 1 "[  FAILED  ]" \
    env CI=true QCLIENT_PROBE_SKIP= "$probe"
expect "in CI a reason of the list still skips" 0 "[  SKIPPED ]" \
    env CI=true QCLIENT_PROBE_SKIP="$lawful" "$probe"
expect "CI other than true changes nothing" 0 "[  SKIPPED ]" \
    env CI=false QCLIENT_PROBE_SKIP="$missing" "$probe"

# The Python test scripts' guard (support/skip_guard.py) says the same of their skips.
python=$(command -v python3)
if [ -n "$python" ]; then
    py_probe=$tests/support/ci/skip_guard_probe.py
    expect "outside CI a Python skip for a missing tool skips" 0 "OK (skipped=1)" \
        env -u CI QCLIENT_PROBE_SKIP="$missing" "$python" "$py_probe"
    expect "in CI a Python skip for a missing tool fails" 1 "$missing" \
        env CI=true QCLIENT_PROBE_SKIP="$missing" "$python" "$py_probe"
    expect "in CI a Python skip in the class's set-up fails" 1 "FAILED (failures=1)" \
        env CI=true QCLIENT_PROBE_SKIP="$missing" QCLIENT_PROBE_IN_SUITE=1 "$python" "$py_probe"
    expect "in CI a Python skip without a reason fails" 1 "skipped in CI without a reason" \
        env CI=true QCLIENT_PROBE_SKIP= "$python" "$py_probe"
    expect "in CI a Python skip for a reason of the list still skips" 0 "OK (skipped=1)" \
        env CI=true QCLIENT_PROBE_SKIP="$lawful" "$python" "$py_probe"
elif [ "$CI" = true ]; then
    echo "FAILED: python3 is not installed"
    failures=$((failures + 1))
fi

# A tool asked for and missing: in CI the test fails, whether it then leaves its
# cross-check out or skips, even for a reason of the list; outside CI it is said.
absent=qclient-no-such-tool
tool_probe="--gtest_filter=SkipGuardToolProbe.*"
expect "in CI a cross-check left out for a missing tool fails" 1 "$absent is not installed" \
    env CI=true QCLIENT_PROBE_TOOL="$absent" "$probe" "$tool_probe"
expect "in CI a lawful reason after a missing tool fails" 1 "[  FAILED  ]" \
    env CI=true QCLIENT_PROBE_TOOL="$absent" QCLIENT_PROBE_SKIP="$lawful" "$probe" "$tool_probe"
expect "outside CI a cross-check left out for a missing tool is said" 0 "note: $absent is not installed" \
    env -u CI QCLIENT_PROBE_TOOL="$absent" "$probe" "$tool_probe"
expect "in CI a tool that is there changes nothing" 0 "[  PASSED  ] 1 test" \
    env CI=true QCLIENT_PROBE_TOOL=sh "$probe" "$tool_probe"

# The window tests' script: no Xvfb at all, and an Xvfb that exits at once.
xvfb=$tests/platform/ui/smoke/RunOnXvfb.sh
shell=$(command -v sh)
expect "without Xvfb outside CI the window test is skipped" 77 "Xvfb is not installed" \
    env -u CI PATH="$dir/empty" "$shell" "$xvfb" true
expect "without Xvfb in CI the window test fails" 1 "Xvfb is not installed" \
    env CI=true PATH="$dir/empty" "$shell" "$xvfb" true
mkdir "$dir/broken"
printf '#!/bin/sh\necho "cannot open display" >&2\nexit 1\n' >"$dir/broken/Xvfb"
chmod +x "$dir/broken/Xvfb"
expect "an Xvfb that cannot start outside CI skips" 77 "did not start" \
    env -u CI PATH="$dir/broken:$PATH" "$shell" "$xvfb" true
expect "an Xvfb that cannot start in CI fails" 1 "no virtual X server could be started" \
    env CI=true PATH="$dir/broken:$PATH" "$shell" "$xvfb" true

# The namespace script: no unshare (a missing tool), and namespaces refused (lawful).
namespace=$tests/support/RunInNetworkNamespace.sh
expect "without unshare in CI the test fails" 1 "unshare is not installed" \
    env CI=true PATH="$dir/empty" "$shell" "$namespace" true
mkdir "$dir/refused"
printf '#!/bin/sh\nexit 1\n' >"$dir/refused/unshare"
chmod +x "$dir/refused/unshare"
expect "refused namespaces in CI still skip" 77 "network namespaces are refused here" \
    env CI=true PATH="$dir/refused:$PATH" "$shell" "$namespace" true

[ $failures -eq 0 ]
