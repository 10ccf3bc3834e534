#!/bin/sh
# Plays the FM chip's tone through the SDL host's audio path for 30 s (or
# AUDIO_S) under Xvfb with SDL's disk driver, while the program alternately
# waits and works without calling the machine, and checks the stream it
# wrote: no gap, no click, no loss of amplitude. Builds nothing.
#   scripts/measure-audio.sh [BUILD_DIR]
set -eu
build=${1:-build}
seconds=${AUDIO_S:-30}
tests="$build/tests/lqg_tests"
[ -x "$tests" ] || { echo "no $tests: build lqg_tests first" >&2; exit 1; }
run() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1600x1200x24" "$@"; fi
}
run env LQG_AUDIO_TEST_SECONDS="$seconds" "$tests" --gtest_filter='SdlAudio.*' 2>&1 |
  grep -E '^audio:|OK|FAILED|Failure|Expected|Which|actual'
