#!/usr/bin/env bash
# Measures what the programs cost while they wait for the reader, and how
# fast the headless host runs. Builds nothing: give it a build folder
# (default: build) that holds lqg, lqg-build, LQG and lqg-demo.
#
#   scripts/measure-idle.sh [BUILD_DIR]
#
# Each waiting state runs in a window (under Xvfb when there is no display,
# sound on SDL's dummy driver), driven by a script through LQG_SCRIPT; the
# same script is first run headless with a snapshot at the settle time, to
# check that the screen shows the state meant (the table says when not). After
# SETTLE_S seconds (default 5; states the script reaches later, such as the
# root menu behind the intro, the title and the first article, give their
# own) the whole process's CPU time (utime + stime of
# every thread, from /proc) is read over MEASURE_S seconds of wall time
# (default 20); the peak resident set (VmHWM) is read at the end. A state's
# run is stopped after its measurement whatever it does, so nothing hangs.
#
# The headless speed is two scripted minutes in the article viewer with keys
# held in turns (Down, End, PgDn, Up), divided by the wall time they take
# (the best of three runs).
# A headless run that takes longer than HEADLESS_TIMEOUT_S (default 300) is
# stopped and reported as such.
#
# ONLY=TEXT measures only the waiting states whose names contain TEXT.
#
# Prints a markdown table.
set -euo pipefail

build=${1:-build}
settle_s=${SETTLE_S:-5}
measure_s=${MEASURE_S:-20}
headless_timeout_s=${HEADLESS_TIMEOUT_S:-300}

for f in lqg lqg-build LQG lqg-demo; do
  if [[ ! -x $build/$f ]]; then
    echo "measure-idle: $build/$f is missing; build first (cmake -S . -B $build -G Ninja && ninja -C $build)" >&2
    exit 2
  fi
done
build=$(cd "$build" && pwd)

if [[ -z ${DISPLAY:-} && -z ${LQG_MEASURE_UNDER_XVFB:-} ]]; then
  export LQG_MEASURE_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$build"
fi

export SDL_AUDIODRIVER=dummy
unset LQG_HOST LQG_SCRIPT LQG_OUT SDL_RENDER_DRIVER

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ticks_per_s=$(getconf CLK_TCK)

# CPU ticks (user + system, all threads) of a process.
cpu_ticks() {
  local stat
  stat=$(<"/proc/$1/stat") || return 1
  # Fields after the command name, which is in parentheses and may hold spaces.
  stat=${stat##*) }
  read -r -a f <<<"$stat"
  echo $((f[11] + f[12]))
}

now_s() { date +%s.%N; }

# Stops a process we started: SDL turns SIGTERM into a close of the window,
# which the host answers by leaving the program; SIGKILL if it lingers.
stop() {
  local pid=$1
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

rows=()

# What the screen shows after the settle time, checked headless with the
# same script: "" when MARKER is on it, else a note for the table.
# check_screen PROGRAM SCRIPT_TEXT MARKER
check_screen() {
  local program=$1 script=$2 marker=$3
  [[ -z $marker ]] && return 0
  local dir
  dir=$(mktemp -d -p "$work")
  printf '%swait %ss\nsnap state\n' "$script" "$settle_s" >"$dir/script.txt"
  LQG_HOST=headless LQG_SCRIPT="$dir/script.txt" LQG_OUT="$dir" \
    timeout 20 "$program" >/dev/null 2>&1 || true
  if [[ ! -f $dir/state.txt ]]; then
    echo " (screen not checked: the headless run took no snapshot)"
  elif ! grep -qF "$marker" "$dir/state.txt"; then
    echo " (screen check failed: no \"$marker\")"
  fi
}

# measure_window NAME GOAL PROGRAM SCRIPT_TEXT [MARKER [SETTLE_S MEASURE_S]]
measure_window() {
  local name=$1 goal=$2 program=$3 script=$4 marker=${5:-}
  # ONLY=PATTERN measures just the states whose names contain it.
  [[ -z ${ONLY:-} || $name == *"$ONLY"* ]] || return 0
  local settle_s=${6:-$settle_s} measure_s=${7:-$measure_s}
  name+=$(check_screen "$program" "$script" "$marker")
  local dir
  dir=$(mktemp -d -p "$work")
  printf '%s' "$script" >"$dir/script.txt"
  LQG_SCRIPT="$dir/script.txt" LQG_OUT="$dir" "$program" >"$dir/out" 2>"$dir/err" &
  local pid=$!
  sleep "$settle_s"
  local t0 c0 t1 c1 hwm
  if ! c0=$(cpu_ticks "$pid" 2>/dev/null); then
    rows+=("| $name | exited early: $(head -c 200 "$dir/err" | tr '\n' ' ') | | $goal |")
    wait "$pid" 2>/dev/null || true
    return
  fi
  t0=$(now_s)
  sleep "$measure_s"
  c1=$(cpu_ticks "$pid" 2>/dev/null || echo "")
  t1=$(now_s)
  hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo "")
  stop "$pid"
  if [[ -z $c1 || -z $hwm ]]; then
    rows+=("| $name | exited during the measurement | | $goal |")
    return
  fi
  local cpu rss
  cpu=$(awk -v c="$((c1 - c0))" -v hz="$ticks_per_s" -v a="$t0" -v b="$t1" \
    'BEGIN { printf "%.1f", 100 * c / hz / (b - a) }')
  rss=$(awk -v k="$hwm" 'BEGIN { printf "%.0f", k / 1024 }')
  rows+=("| $name | $cpu | $rss | $goal |")
}

# The sample issue with one manifest line changed, built from a copy of its
# sources as $work/LQG-NAME: variant_issue NAME SED_EXPRESSION CHANGED_LINE
# (the build is refused unless the copy's manifest then has CHANGED_LINE).
variant_issue() {
  local name=$1 expression=$2 line=$3 src
  src=$(cd "$(dirname "$0")/.." && pwd)/sample
  cp -r "$src" "$work/sample-$name"
  sed -i "$expression" "$work/sample-$name/issue.toml"
  grep -qxF "$line" "$work/sample-$name/issue.toml" || return 1
  "$build/lqg-build" build "$work/sample-$name/issue.toml" --reader "$build/lqg" --search "$build/sample" -o "$work/LQG-$name" >/dev/null
}

# A key ends the intro; the title picture waits for a key; then the issue
# opens its first item, an article, by itself; Esc returns to the root menu.
past_intro="wait 2s
press Space
"
past_title="${past_intro}wait 3s
press Space
"
to_root="${past_title}wait 3s
press Esc
"

measure_window "platform demo" "≤ 3 %, ≤ 40 MB" "$build/lqg-demo" ""
measure_window "reader, root menu" "≤ 3 %, ≤ 40 MB" "$build/LQG" "$to_root" "Contents" 12
measure_window "reader, open article" "≤ 3 %, ≤ 40 MB" "$build/LQG" "$past_title" "Welcome to the Lantern Quill Gazette" 9
# Show picture waiting for a key, in each picture mode (the graphics screen
# has no text to check).
measure_window "reader, title picture 640x480 (VESA 101h)" "≤ 3 %, ≤ 40 MB" "$build/LQG" "$past_intro"
for mode in "320x200 (mode 13h):pictures/end.png:13h" "320x240 (planar):pictures/thanks.png:planar"; do
  IFS=: read -r label picture name <<<"$mode"
  if variant_issue "$name" "s|^title_picture = .*|title_picture = \"$picture\"|" "title_picture = \"$picture\""; then
    measure_window "reader, title picture $label" "≤ 3 %, ≤ 40 MB" "$work/LQG-$name" "$past_intro"
  else
    rows+=("| reader, title picture $label | could not build the issue | | ≤ 3 % |")
  fi
done
# The quiz (item 5 of the contents), waiting on its first answer box.
measure_window "reader, quiz question" "≤ 3 %, ≤ 40 MB" "$build/LQG" "${to_root}wait 2s
press 5
press Enter
wait 2s
press Down
" "How well did you read the Gazette?" 16
# The three forms (items 6, 7 and 8 of the contents): the ballot on its
# first box, the reader form in its alias field, the application form in
# its first text field.
measure_window "reader, ballot on a box" "≤ 3 %, ≤ 40 MB" "$build/LQG" "${to_root}wait 2s
press 6
press Enter
wait 2s
press Down
" "The Ballot Box" 16
measure_window "reader, reader form in a text field" "≤ 3 %, ≤ 40 MB" "$build/LQG" "${to_root}wait 2s
press 7
press Enter
wait 2s
press Tab
wait 1s
press Tab
press Tab
press Tab
press Tab
" "Your initials" 18
measure_window "reader, application form in a text field" "≤ 3 %, ≤ 40 MB" "$build/LQG" "${to_root}wait 2s
press 8
press Enter
wait 2s
type Ada
" "J O I N" 16
# The options dialog (F1 in the contents), waiting for a key.
measure_window "reader, options menu" "≤ 3 %, ≤ 40 MB" "$build/LQG" "${to_root}wait 2s
press F1
" "Now Playing" 14
# Search (A in the contents): the prompt waiting for a word, then a hit page
# waiting for N or Esc.
measure_window "reader, search prompt" "≤ 3 %, ≤ 40 MB" "$build/LQG" "${to_root}wait 2s
press A
press Enter
" "Search:" 14
measure_window "reader, search hit page" "≤ 3 %, ≤ 40 MB" "$build/LQG" "${to_root}wait 2s
press A
press Enter
wait 1s
type radiator
press Enter
" "N - Next" 16
# Print Article (F1 in the open article, option 5): the question.
measure_window "reader, print question" "≤ 3 %, ≤ 40 MB" "$build/LQG" "${past_title}wait 3s
press F1
wait 2s
press 5
press Enter
" "Are you sure" 14
# The menu waiting for a program it runs (Programs, item 9 of the contents;
# Aurora, a native program that ends by itself after 20 s): the reader's own
# CPU, not the program's, with the timer and the music going on. The screen
# is not checked: a headless run holds its script while the program runs.
measure_window "reader, waiting for a program" "≤ 3 %, ≤ 40 MB" "$build/LQG" "${to_root}wait 1s
press 9
press Enter
wait 1500ms
press 2
press Enter
" "" 14

# Girder Hoppers (item D): the instructions screen waiting for a key (its
# colour cycle applies the palette once a frame), then the game playing at
# the display's 70 frames a second with nobody at the keys (the player floats
# at its start point once hit, so the game goes on). Graphics: no text to check.
to_game="${to_root}wait 2s
press D
press Enter
"
measure_window "reader, game instructions" "≤ 3 %, ≤ 40 MB" "$build/LQG" "$to_game" "" 14
measure_window "reader, game playing" "≤ 10 %, ≤ 40 MB" "$build/LQG" "${to_game}wait 2s
press Space
" "" 16
# The intro, which ends itself after 13.3 s: measured from 1 s (its fade-in
# done) for 10 s. The lens over the end picture, which waits for a key:
# measured from 14 s (the script has left the root menu at 12 s) for 20 s.
measure_window "reader, intro (spinning cubes)" "≤ 10 %, ≤ 40 MB" "$build/LQG" "" "" 1 10
measure_window "reader, lens over the end picture" "≤ 10 %, ≤ 40 MB" "$build/LQG" "${to_root}wait 2s
press Esc
" "" 14 20
if variant_issue mouse "s/^mouse_support = false/mouse_support = true/" "mouse_support = true"; then
  measure_window "reader, root menu, mouse on" "≤ 3 %, ≤ 40 MB" "$work/LQG-mouse" "$to_root" "Contents" 12
else
  rows+=("| reader, root menu, mouse on | could not build the issue | | ≤ 3 % |")
fi

# Two minutes of held keys in the article the issue opens with, then out
# through the root menu and the end screen.
headless_script=$work/held-keys.txt
{
  echo "wait 2s"
  echo "press Space"
  echo "wait 3s"
  echo "press Space"
  echo "wait 2s"
  for _ in 1 2 3 4; do
    for key in Down End PgDn Up; do
      echo "down $key"
      echo "wait 7500ms"
      echo "up $key"
    done
  done
  echo "press Esc"
  echo "wait 2s"
  echo "press Esc"
  echo "wait 2s"
  echo "press Space"
  echo "wait 2s"
  echo "press Esc"
} >"$headless_script"
# 2 s + a press + 3 s + a press + 2 s + 16 x 7.5 s + four presses with 2 s
# between them (100 ms a press): the intro, the title, the article, the
# root menu, the lens, the end screen.
virtual_s=133.6
# The best of three runs: a shared machine only ever makes a run slower.
best_s=""
speed=""
[[ -n ${ONLY:-} ]] && speed="not measured (ONLY=$ONLY)"
for _ in 1 2 3; do
  [[ -n $speed ]] && break
  t0=$(now_s)
  set +e
  LQG_HOST=headless LQG_SCRIPT="$headless_script" LQG_OUT="$work" \
    timeout "$headless_timeout_s" "$build/LQG" >/dev/null 2>"$work/headless.err"
  rc=$?
  set -e
  t1=$(now_s)
  if ((rc == 124)); then
    speed="stopped (exit code 124: the run hung or took longer than ${headless_timeout_s} s): $(head -c 200 "$work/headless.err")"
    break
  elif ((rc != 0)); then
    speed="failed with exit code $rc: $(head -c 200 "$work/headless.err")"
    break
  fi
  best_s=$(awk -v a="$t0" -v b="$t1" -v best="$best_s" 'BEGIN { d = b - a; if (best == "" || d < best) print d; else print best }')
done
if [[ -z $speed ]]; then
  speed=$(awk -v v="$virtual_s" -v w="$best_s" \
    'BEGIN { printf "%.0fx real time (%.1f virtual s in %.2f wall s, best of 3)", v / w, v, w }')
fi

echo "| state | CPU (% of one core) | peak RSS (MB) | goal (CPU, RSS) |"
echo "|---|---:|---:|---|"
printf '%s\n' "${rows[@]}"
echo
echo "Headless, keys held in the article viewer: $speed"
echo
echo "Settle ${settle_s} s, measured over ${measure_s} s of wall time; $(nproc) cores; SDL video driver ${SDL_VIDEODRIVER:-default}, audio dummy."
