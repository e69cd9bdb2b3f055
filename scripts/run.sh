#!/usr/bin/env bash
# Builds QClient and runs it on the bundled example project. On the first run the example
# device's root folder is copied into the build folder (build/example-device), so the run
# never writes into the checkout, and the example project (example/project) is made into
# that copy by qclient-mkproject. Later runs keep that device and the items saved in it;
# EXAMPLE_FRESH=1 starts afresh from the bundled example (the saved items go).
# Whenever the program ends up headless (no display set, or one it cannot reach) it saves
# a picture of the first page as build/example-start.png and ends.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" --target qclient qclient-mkproject
device="$build/example-device"
if [ "${EXAMPLE_FRESH:-0}" = 1 ] || [ ! -f "$device/Example/Example.QPR" ] || [ ! -f "$device/Example/Example.QDB" ]; then
  rm -rf "$device"
  cp -r example/device "$device"
  # The program refuses a device root its group or others may write in (a umask of 002).
  chmod 0700 "$device"
  "$build/tools/qclient-mkproject" --device-root "$device" --name Example \
    example/project/Example.sql example/project/Example-data.sql
  echo "run.sh: made the example device afresh in $device"
else
  echo "run.sh: the example device in $device is kept with its data (EXAMPLE_FRESH=1 starts afresh)"
fi
# The program alone knows whether it reached the display; with a window the picture is not taken.
exec "$build/src/qclient" --device-root "$device" --headless-screenshot "$build/example-start.png" "$@"
