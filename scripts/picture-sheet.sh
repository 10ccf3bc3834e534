#!/usr/bin/env bash
# Makes docs/sample-pictures.png: the sample issue's pictures as the reader
# shows them, each snapped headless at full brightness in its own mode and
# fitted to a 320x240 tile of the 4:3 screen. Builds nothing: give it a
# build folder (default: build) that holds lqg, lqg-build and lqg-montage.
#
#   scripts/picture-sheet.sh [BUILD_DIR]
#
# Each picture is shown as the title picture of a one-item issue, which
# waits for a key at full brightness after its fade.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pictures=(title end thanks intro music gallery vault)
labels=("title 640x480" "end 320x200" "after form 320x240" "intro 320x200" "music item 320x240"
        "pictures item 640x480" "vault 320x200")
args=()
for i in "${!pictures[@]}"; do
  name=${pictures[$i]}
  dir=$work/$name
  mkdir -p "$dir"
  printf '\n Pictures\n' >"$dir/root.scr"
  cat >"$dir/issue.toml" <<TOML
[issue]
name = "picture sheet"
title_picture = "$root/sample/pictures/$name.png"

[menus.root]
page = "root.scr"
first_row = 3
left_column = 2
left_width = 20
left = [ { type = "back" } ]
TOML
  "$build/lqg-build" build "$dir/issue.toml" --reader "$build/lqg" -o "$dir/ISSUE" >/dev/null
  printf 'wait 3s\nsnap shown\npress Space\nwait 2s\npress Esc\nwait 2s\npress Esc\n' >"$dir/script.txt"
  LQG_HOST=headless LQG_SCRIPT="$dir/script.txt" LQG_OUT="$dir" "$dir/ISSUE" >/dev/null
  args+=("${labels[$i]}" "$dir/shown.png")
done
"$build/lqg-montage" "$root/docs/sample-pictures.png" 4 0 0 "${args[@]}"
echo "wrote docs/sample-pictures.png"
