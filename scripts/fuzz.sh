#!/usr/bin/env bash
# Fuzzes the parsers of outside input with libFuzzer. Builds the fuzz targets with clang
# in a build folder of their own (BUILD_DIR, default build-fuzz), then runs every target
# (or the ones named) for the given number of seconds, FUZZ_PARALLEL at a time (default 3),
# one process each. New inputs go to BUILD_DIR/fuzz/corpus/<target> (the seed corpus in
# tests/fuzz/corpus stays as it is); crashes, leaks, hangs and memory blow-ups are kept
# as files in BUILD_DIR/fuzz/crashes/<target>; each target's log is
# BUILD_DIR/fuzz/logs/<target>.log. Ends with a line per target: seconds, executions per
# second, coverage (edges) and the files kept.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 600 xml cipher
#   scripts/fuzz.sh 0                         the regression run over the seed corpora
# FUZZ_NO_BUILD=1 skips the build; FUZZ_BUILD_JOBS sets its parallel jobs (default 4).
# Run a kept crash again: BUILD_DIR/tests/fuzz/fuzz_<target> <file>
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-fuzz}
seconds=${1:-600}
shift || true
parallel=${FUZZ_PARALLEL:-3}

if [[ -z ${FUZZ_NO_BUILD:-} ]]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DQCLIENT_FUZZ=ON -DQCLIENT_BUILD_TESTS=OFF \
    -DQCLIENT_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-4}" --target qclient_fuzz
fi

# No time: the regression run of every target over its seed corpus (the build's tests).
if [[ $seconds == 0 ]]; then
  exec ctest --test-dir "$build" -L fuzz -j "$parallel" --output-on-failure --no-tests=error
fi

targets=("$@")
if ((${#targets[@]} == 0)); then
  for exe in "$build"/tests/fuzz/fuzz_*; do targets+=("${exe##*/fuzz_}"); done
fi

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:intercept_tls_get_addr=0}
# The leaks that lie inside libraries Qt loads (tests/lsan.supp says which), as the tests
# read them; without them a target that draws text stops at its first input.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
out="$build/fuzz"
run_one() {
  local target=$1
  mkdir -p "$out/corpus/$target" "$out/crashes/$target" "$out/logs"
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/crashes/$target/" \
    "$out/corpus/$target" "tests/fuzz/corpus/$target" >"$out/logs/$target.log" 2>&1 || true
}

running=0
for target in "${targets[@]}"; do
  if [[ ! -x "$build/tests/fuzz/fuzz_$target" ]]; then
    echo "no fuzz target named $target" >&2
    exit 2
  fi
  run_one "$target" &
  running=$((running + 1))
  if ((running >= parallel)); then
    wait -n
    running=$((running - 1))
  fi
done
wait

printf '%-16s %8s %8s %8s  %s\n' target seconds exec/s edges kept
for target in "${targets[@]}"; do
  log="$out/logs/$target.log"
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  time=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | grep -o 'in [0-9]*' | cut -d' ' -f2 || true)
  kept=$(ls "$out/crashes/$target" 2>/dev/null | tr '\n' ' ')
  printf '%-16s %8s %8s %8s  %s\n' "$target" "${time:-?}" "${rate:-?}" "${edges:-?}" "${kept:-none}"
done
