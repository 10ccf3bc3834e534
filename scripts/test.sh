#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build,
# the Release build (what a packager makes; -O3 brings warnings of its own),
# then the AddressSanitizer + UndefinedBehaviorSanitizer build, then the
# ThreadSanitizer build for the tests that run more than one thread (the SDL
# host with its audio thread). Tests that need a display run under Xvfb.
# Warnings are errors here (LQG_WERROR), never in a user's own build.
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

scripts/build.sh build -DLQG_WERROR=ON
run_suite "tests" build

scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DLQG_WERROR=ON
run_suite "tests (Release)" build-release

scripts/build.sh build-asan -DLQG_SANITIZE=address -DLQG_BUILD_BENCHMARKS=OFF -DLQG_WERROR=ON
# The tests open SDL's audio in-process too: the suppressions (libraries
# outside the project only) hold for the test program as for the programs
# it starts.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  run_suite "tests (ASan+UBSan)" build-asan

scripts/build.sh build-tsan -DLQG_SANITIZE=thread -DLQG_BUILD_BENCHMARKS=OFF -DLQG_WERROR=ON -- lqg_tests lqg-demo
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" \
  run_suite "threaded tests (TSan)" build-tsan -R '^Sdl'

# The GIF decoder under libFuzzer (clang, ASan + UBSan) for a minute, from
# the seed corpus; a crash or a sanitizer report fails.
echo "== GIF fuzzing (60 s)"
if CC=clang CXX=clang++ cmake -S fuzz -B build-fuzz -G Ninja >/dev/null && ninja -C build-fuzz lqg_gif_fuzz &&
  mkdir -p build-fuzz/corpus &&
  build-fuzz/lqg_gif_fuzz -max_total_time=60 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    build-fuzz/corpus fuzz/seeds >build-fuzz/fuzz.log 2>&1; then
  summary+=("GIF fuzzing: passed ($(grep -o 'stat::number_of_executed_units: *[0-9]*' build-fuzz/fuzz.log | grep -o '[0-9]*$') runs)")
else
  tail -40 build-fuzz/fuzz.log 2>/dev/null || true
  summary+=("GIF fuzzing: FAILED")
fi

echo
echo "== Summary"
failed=0
for line in "${summary[@]}"; do
  echo "$line"
  [[ $line == *FAILED ]] && failed=1
done
exit $failed
