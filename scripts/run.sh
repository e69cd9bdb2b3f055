#!/usr/bin/env bash
# Builds QClient and runs it on the bundled example project. The example device's root
# folder is copied into the build folder first, so the run never writes into the checkout;
# the example project (example/project) is then made into that copy by qclient-mkproject.
# Without a display the program runs headless: it saves a picture of the first page as
# build/example-start.png and ends.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" --target qclient qclient-mkproject
rm -rf "$build/example-device"
cp -r example/device "$build/example-device"
"$build/tools/qclient-mkproject" --device-root "$build/example-device" --name Example \
  example/project/Example.sql example/project/Example-data.sql
extra=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  extra=(--display headless --screenshot "$build/example-start.png")
fi
exec "$build/src/qclient" --device-root "$build/example-device" "${extra[@]}" "$@"
