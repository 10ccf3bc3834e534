#!/usr/bin/env bash
# Installs what is missing, builds, and opens the sample issue in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build

program=build/LQG
[[ -x $program ]] || program=build/lqg-demo

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${LQG_HOST:-} ]]; then
  echo "No display here: run it headless, e.g. LQG_HOST=headless LQG_SCRIPT=script.txt LQG_OUT=out $program (see docs/headless.md)."
  exit 1
fi
exec "$program" "$@"
