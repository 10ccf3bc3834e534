#!/usr/bin/env bash
# Makes docs/intro.png: frames of the sample issue's opening intro at
# chosen times and one frame of the lens over the end picture, snapped
# headless. Builds nothing: give it a build folder (default: build) that
# holds LQG and lqg-montage.
#
#   scripts/intro-sheet.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT

# Intro frames at 0.3 s (fading in), 1.5, 3, 5, 8 (the drops have begun),
# 10 and 12.5 s; a key at 14 s would be too late, the intro ends itself at
# frame clock 666. Then the title picture, the article, the root menu, and
# the lens 1.5 s after leaving the root menu.
cat >"$work/script.txt" <<'SCRIPT'
wait 300ms
snap i0
wait 1200ms
snap i1
wait 1500ms
snap i2
wait 2s
snap i3
wait 3s
snap i4
wait 2s
snap i5
wait 2500ms
snap i6
wait 2500ms
press Space
wait 2s
press Esc
wait 2s
press Esc
wait 1500ms
snap lens
wait 500ms
press Space
wait 2s
press Esc
SCRIPT
LQG_HOST=headless LQG_SCRIPT="$work/script.txt" LQG_OUT="$work" "$build/LQG" >/dev/null
"$build/lqg-montage" "$root/docs/intro.png" 4 0 0 \
  "intro 0.3 s" "$work/i0.png" "intro 1.5 s" "$work/i1.png" "intro 3 s" "$work/i2.png" "intro 5 s" "$work/i3.png" \
  "intro 8 s" "$work/i4.png" "intro 10 s" "$work/i5.png" "intro 12.5 s" "$work/i6.png" "lens" "$work/lens.png"
echo "wrote docs/intro.png"
