#!/usr/bin/env bash
# The intro run as a user runs it, on a virtual X display that this script
# starts: the fullscreen question answered with a key, the scene on screen,
# Escape, the exit code, and the sound the device played, recorded by SDL's
# disk driver and compared with the synthesizer's output bit for bit.
#
# usage: e2e.sh CASE INTRO CHECKER
#   CASE: windowed | fullscreen | small-screen | old-gl | no-display | no-sound
set -euo pipefail

case_name=$1
intro=$2
checker=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/intro-e2e.XXXXXX")
xvfb_pid=""
intro_pid=""
intro_groups=()

# Each intro leads a process group of its own; its message boxes are forked
# children that would outlive it.
cleanup() {
  local group
  for group in "${intro_groups[@]}"; do kill -KILL -- "-$group" 2>/dev/null || true; done
  [ -z "$intro_pid" ] || wait "$intro_pid" 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($case_name): $*" >&2
  if [ -s "$work/stderr" ]; then
    echo "--- the intro's standard error:" >&2
    cat "$work/stderr" >&2
  fi
  exit 1
}

# Starts Xvfb on a free display number. The numbers are handed out under a
# lock, so that tests running side by side do not race for the same one;
# Xvfb's own lock file guards against everyone else. Without -noreset the
# server resets when its last client leaves, and drops whoever connects in
# that moment: the intro, right after its question box has closed.
start_display() {
  local size=$1 n lock deadline
  exec {lock}>"${TMPDIR:-/tmp}/intro-e2e-display.lock"
  flock "$lock"
  for n in $(seq 50 150); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp -noreset 2>"$work/xvfb.log" {lock}>&- &
    xvfb_pid=$!
    deadline=$((SECONDS + 15))
    until xdpyinfo -display ":$n" >/dev/null 2>&1; do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      ((SECONDS < deadline)) || fail "Xvfb :$n did not answer"
      sleep 0.1
    done
    if kill -0 "$xvfb_pid" 2>/dev/null; then
      export DISPLAY=":$n"
      exec {lock}>&-
      return
    fi
    wait "$xvfb_pid" || true
    xvfb_pid=""
  done
  fail "found no free X display number"
}

# Starts the intro in a process group of its own, recording its sound.
# INTRO_PRELOAD (sanitizer builds): a library loaded with the intro alone.
start_intro() {
  rm -f "$work/sound.raw"
  if [ -n "${INTRO_PRELOAD:-}" ]; then
    LD_PRELOAD="$INTRO_PRELOAD" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
      setsid "$intro" >"$work/stdout" 2>"$work/stderr" &
  else
    setsid "$intro" >"$work/stdout" 2>"$work/stderr" &
  fi
  intro_pid=$!
  intro_groups+=("$intro_pid")
}

# Prints the id of the top-level window whose xwininfo line matches the
# extended regular expression, waiting for it to appear.
find_window() {
  local pattern=$1 what=$2
  local deadline=$((SECONDS + 30)) id
  while :; do
    id=$(xwininfo -root -tree 2>/dev/null | grep -E "$pattern" | awk '{print $1}' | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    kill -0 "$intro_pid" 2>/dev/null || fail "the intro ended before $what appeared"
    ((SECONDS < deadline)) || fail "$what did not appear"
    sleep 0.1
  done
}
QUESTION='^ +0x[0-9a-f]+ "zu_"'
ERROR_BOX='^ +0x[0-9a-f]+ "error"'
INTRO_WINDOW='^ +0x[0-9a-f]+ .*\("intro" "intro"\)'

# Waits for the intro to end and checks its exit code.
expect_exit_zero() {
  local within=$1 code=0
  local deadline=$((SECONDS + within))
  while kill -0 "$intro_pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the intro did not end within $within s"
    sleep 0.1
  done
  wait "$intro_pid" || code=$?
  intro_pid=""
  [ "$code" -eq 0 ] || fail "the intro ended with exit code $code"
}

# Takes screenshots until one shows the scene over the whole screen.
expect_scene() {
  local width=$1 height=$2 deadline=$((SECONDS + 60))
  while :; do
    xwd -root -silent | convert xwd:- -depth 8 "rgb:$work/shot.rgb"
    "$checker" picture "$work/shot.rgb" "$width" "$height" >"$work/picture.txt" && { cat "$work/picture.txt"; return; }
    kill -0 "$intro_pid" 2>/dev/null || fail "the intro ended before it drew the scene"
    ((SECONDS < deadline)) || { cat "$work/picture.txt"; fail "the screen does not show the scene"; }
    sleep 0.5
  done
}

expect_geometry() {
  local window=$1 want=$2 got
  got=$(xwininfo -id "$window" | awk '/-geometry/{print $2}')
  [ "$got" = "$want" ] || fail "the window's geometry is $got, expected $want"
}

expect_no_messages() {
  if grep -q '^intro:' "$work/stderr"; then fail "the intro reported a problem"; fi
}

expect_no_sound_started() {
  [ ! -e "$work/sound.raw" ] || fail "the sound device was opened"
}

# Escape on the question means No; Return picks Yes, the default button.
answer_question() {
  local key=$1 box
  box=$(find_window "$QUESTION" "the fullscreen question")
  xdotool key --window "$box" "$key"
}

press_escape() {
  xdotool key --window "$1" Escape
}

# Start-up failed: the window is already gone when the "error" box shows;
# dismissing it ends the intro, and the sound never started.
expect_error_box() {
  local box
  box=$(find_window "$ERROR_BOX" "the error box")
  if xwininfo -root -tree | grep -qE "$INTRO_WINDOW"; then fail "the intro's window is still open under the error box"; fi
  xdotool key --window "$box" Return
  expect_exit_zero 15
  expect_no_sound_started
}

export MESA_SHADER_CACHE_DISABLE=true
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=disk
export SDL_DISKAUDIOFILE="$work/sound.raw"

case "$case_name" in
  windowed | fullscreen)
    start_display 1920x1080
    start_intro
    if [ "$case_name" = windowed ]; then answer_question Escape; else answer_question Return; fi
    window=$(find_window "$INTRO_WINDOW" "the intro's window")
    expect_geometry "$window" 1920x1080+0+0
    expect_scene 1920 1080
    if [ "$case_name" = windowed ]; then
      # The viewport follows the window: shrunk and grown back, the scene
      # fills it again.
      xdotool windowsize "$window" 960 540
      sleep 1
      expect_geometry "$window" 960x540+0+0
      xdotool windowsize "$window" 1920 1080
      expect_scene 1920 1080
    fi
    press_escape "$window"
    expect_exit_zero 15
    expect_no_messages
    "$checker" sound "$work/sound.raw" 22050 || fail "the sound played is not the song"
    ;;

  small-screen)
    # A 1600x900 screen has no 1920x1080 mode: Yes ends in the error box, No
    # gives a window centred with negative offsets, (1600-1920)/2 and
    # (900-1080)/2.
    start_display 1600x900
    start_intro
    answer_question Return
    expect_error_box
    grep -q '1920x1080 display mode' "$work/stderr" || fail "no word of the missing display mode"

    start_intro
    answer_question Escape
    window=$(find_window "$INTRO_WINDOW" "the intro's window")
    expect_geometry "$window" 1920x1080+-160+-90
    press_escape "$window"
    expect_exit_zero 15
    expect_no_messages
    ;;

  old-gl)
    # A GL older than 2.0 lacks the shading entry points: the intro says so
    # in a box instead of drawing.
    start_display 1920x1080
    MESA_GL_VERSION_OVERRIDE=1.5 start_intro
    answer_question Escape
    expect_error_box
    ;;

  no-display)
    # No box can be shown: the texts go to standard error, and the intro ends.
    (unset DISPLAY WAYLAND_DISPLAY; exec setsid "$intro" >"$work/stdout" 2>"$work/stderr") &
    intro_pid=$!
    intro_groups+=("$intro_pid")
    expect_exit_zero 15
    grep -qx 'error: window_init()!' "$work/stderr" || fail "no \"window_init()!\" on standard error"
    expect_no_sound_started
    ;;

  no-sound)
    start_display 1920x1080
    SDL_AUDIODRIVER=no-such-sound-driver start_intro
    answer_question Escape
    window=$(find_window "$INTRO_WINDOW" "the intro's window")
    expect_scene 1920 1080
    press_escape "$window"
    expect_exit_zero 15
    lines=$(grep -c '^intro:' "$work/stderr" || true)
    [ "$lines" -eq 1 ] && grep -q '^intro: no sound' "$work/stderr" || fail "expected one line saying there is no sound"
    ;;

  *)
    echo "unknown case: $case_name" >&2
    exit 2
    ;;
esac
echo "PASS ($case_name)"
