#!/bin/sh
# Times sound effects from Play effect to SDL's device (the disk driver,
# whose file grows as the device takes each buffer) under Xvfb, 40 times
# (or LATENCY_RUNS), and prints the median and the worst. Builds nothing.
#   scripts/measure-latency.sh [BUILD_DIR]
set -eu
build=${1:-build}
runs=${LATENCY_RUNS:-40}
tests="$build/tests/lqg_tests"
[ -x "$tests" ] || { echo "no $tests: build lqg_tests first" >&2; exit 1; }
run() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1600x1200x24" "$@"; fi
}
run env LQG_LATENCY_RUNS="$runs" "$tests" --gtest_filter='SdlAudio.CardEffect*' 2>&1 |
  grep -E '^latency|OK|FAILED|Failure|Expected|Which|actual'
