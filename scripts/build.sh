#!/usr/bin/env bash
# Configures and builds one build folder:
#   build.sh DIR [cmake options...] [-- targets...]
# Without targets, everything is built.
set -euo pipefail
dir=$1
shift
options=()
while (($# > 0)) && [[ $1 != -- ]]; do
  options+=("$1")
  shift
done
(($# > 0)) && shift
cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
ninja -C "$dir" "$@"
