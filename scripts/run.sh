#!/usr/bin/env bash
# Installs what is missing, builds, and opens the sample issue in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Only what the window needs: the sample issue (and with it the reader and the
# builder) and the platform demo.
scripts/build.sh build -- sample_issue lqg-demo

program=build/LQG
[[ -x $program ]] || program=build/lqg-demo

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${LQG_HOST:-} ]]; then
  echo "No display here: run it headless, e.g. LQG_HOST=headless LQG_SCRIPT=script.txt LQG_OUT=out $program (see docs/headless.md)."
  exit 1
fi
exec "$program" "$@"
