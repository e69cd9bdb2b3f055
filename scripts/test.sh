#!/usr/bin/env bash
# Builds QClient and runs every test in parallel. Extra arguments go to CMake's
# configure step, e.g. scripts/test.sh -DQCLIENT_SANITIZE=address (use another
# build folder through BUILD_DIR=build-asan).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DQCLIENT_BUILD_BENCHMARKS=ON "$@" >/dev/null
cmake --build "$build" -j "$jobs"
# Most tests wait more than they compute (the program, peers, X servers), and every test
# holds on a machine loaded to twice its cores: they run two per core.
ctest --test-dir "$build" -j "$((2 * jobs))" --output-on-failure --no-tests=error
