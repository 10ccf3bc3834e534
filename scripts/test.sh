#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build,
# then the AddressSanitizer + UndefinedBehaviorSanitizer build, then the
# ThreadSanitizer build for the tests that run more than one thread (the SDL
# host with its audio thread). Tests that need a display run under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
xvfb=(xvfb-run -a -s "-screen 0 1600x1200x24")
export SDL_AUDIODRIVER=dummy

summary=()
run_suite() {
  local name=$1 dir=$2
  shift 2
  echo "== $name"
  if "${xvfb[@]}" ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"; then
    summary+=("$name: passed")
  else
    summary+=("$name: FAILED")
  fi
}

scripts/build.sh build
run_suite "tests" build

scripts/build.sh build-asan -DLQG_SANITIZE=address -DLQG_BUILD_BENCHMARKS=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "tests (ASan+UBSan)" build-asan

cmake -S . -B build-tsan -G Ninja -DLQG_SANITIZE=thread -DLQG_BUILD_BENCHMARKS=OFF >/dev/null
ninja -C build-tsan lqg_tests lqg-demo
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" \
  run_suite "threaded tests (TSan)" build-tsan -R '^Sdl'


echo
echo "== Summary"
failed=0
for line in "${summary[@]}"; do
  echo "$line"
  [[ $line == *FAILED ]] && failed=1
done
exit $failed
