#!/usr/bin/env bash
# Builds QClient and runs it on the bundled example project.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" --target qclient
exec "$build/src/qclient" "$@"
