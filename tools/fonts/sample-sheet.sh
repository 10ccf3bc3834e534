#!/usr/bin/env bash
# Renders the sample issue's contents page in each of the twelve fonts on
# the headless host and tiles the shots into docs/sample-fonts.png.
# Run from the project root after a build.
set -euo pipefail
names=(Antique Brodway Courier Lite Medieval Modern Roman Sans Scrawl Script Standard Thin)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r sample "$work/sample"
printf 'wait 2s\npress Esc\nwait 2s\nsnap shot\n' > "$work/script.txt"
args=()
for i in "${!names[@]}"; do
  sed -E "s/^font = .*/font = $i/" sample/issue.toml > "$work/sample/issue.toml"
  grep -q "^font = $i" "$work/sample/issue.toml" || sed -i "/^\[issue\]/a font = $i" "$work/sample/issue.toml"
  build/lqg-build build "$work/sample/issue.toml" --reader build/lqg -o "$work/LQG$i"
  mkdir -p "$work/out$i"
  LQG_HOST=headless LQG_SCRIPT="$work/script.txt" LQG_OUT="$work/out$i" "$work/LQG$i" >/dev/null 2>&1 || true  # the script ends without leaving: exit 124
  args+=("$i ${names[$i]}" "$work/out$i/shot.png")
done
# Rows 2..23 of the contents page: the masthead and the items.
build/lqg-montage docs/sample-fonts.png 2 16 352 "${args[@]}"
echo "docs/sample-fonts.png"
