#!/usr/bin/env bash
# The intro run as a user runs it, on a virtual X display that this script
# starts: the fullscreen question answered with a key, the scene on screen,
# Escape, the exit code, and the sound the device played, recorded by SDL's
# disk driver and compared with the synthesizer's output bit for bit (a few
# frames late at start-up may be silence; sound_check.h says how many and
# why). And the runs that end before a window: no display, arguments.
#
# usage: e2e.sh CASE INTRO CHECKER
#   CASE: windowed | fullscreen | small-screen | old-gl | no-window | command-line | no-sound | signalled
set -euo pipefail

case_name=$1
intro=$2
checker=$3

source "$(dirname "$0")/../e2e_lib.sh"

# Starts the intro in a process group of its own, recording its sound. A
# background job of a script starts with SIGINT ignored; the intro gets it
# back at its default, as from a terminal.
# INTRO_PRELOAD (sanitizer builds): a library loaded with the intro alone.
start_intro() {
  rm -f "$work/sound.raw"
  if [ -n "${INTRO_PRELOAD:-}" ]; then
    LD_PRELOAD="$INTRO_PRELOAD" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
      setsid env --default-signal=INT "$intro" >"$work/stdout" 2>"$work/stderr" &
  else
    setsid env --default-signal=INT "$intro" >"$work/stdout" 2>"$work/stderr" &
  fi
  intro_pid=$!
  intro_groups+=("$intro_pid")
}

# A window manager, for the cases where a frame tells windowed from
# fullscreen.
start_window_manager() {
  openbox --sm-disable >/dev/null 2>&1 &
  intro_groups+=("$!")
  local deadline=$((SECONDS + 15))
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    ((SECONDS < deadline)) || fail "the window manager did not start"
    sleep 0.1
  done
}

# Where the window manager put the intro's window on the screen, and
# whether it asked to be fullscreen.
window_position() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x "," y}'
}
wants_fullscreen() {
  xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN
}

# The window manager frames and places a new window in its own time, which
# on a loaded machine is after the window has appeared: these wait for it,
# keeping what they saw last in `observed`.
observed=""
framed() {
  observed="at ($(window_position "$1"))"
  [ "$observed" != "at (0,0)" ]
}
fullscreen_in_place() {
  observed="$(window_geometry "$1") at ($(window_position "$1")), $(wants_fullscreen "$1" || echo "not ")fullscreen"
  [ "$observed" = "1920x1080+0+0 at (0,0), fullscreen" ]
}
within_15s() {
  local what=$1 deadline=$((SECONDS + 15))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || fail "$what (seen: $observed)"
    sleep 0.1
  done
}

# A signal while a box is shown ends the intro by that signal and takes the
# box with it.
expect_signal_takes_box() {
  local signal=$1 pattern=$2 what=$3
  find_window "$pattern" "$what" >/dev/null
  kill -s "$signal" "$intro_pid"
  wait_for_exit 10
  [ "$exit_code" -eq $((128 + $(kill -l "$signal"))) ] || fail "SIG$signal during $what: exit code $exit_code"
  expect_window_gone "$pattern" "$what, after SIG$signal ended the intro,"
}

QUESTION='^ +0x[0-9a-f]+ "zu_"'
ERROR_BOX='^ +0x[0-9a-f]+ "error"'
INTRO_WINDOW='^ +0x[0-9a-f]+ .*\("intro" "intro"\)'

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
# dismissing it ends the intro with exit status 1, and the sound never
# started.
expect_error_box() {
  local box
  box=$(find_window "$ERROR_BOX" "the error box")
  if xwininfo -root -tree | grep -qE "$INTRO_WINDOW"; then fail "the intro's window is still open under the error box"; fi
  xdotool key --window "$box" Return
  expect_exit_code 1 15
  expect_no_sound_started
}

# Starts the intro with no display it can show a box on (so that its boxes'
# texts go to standard error), DISPLAY set to $1 or unset when empty, the
# SDL video driver $2 or SDL's own choice when empty, any arguments after.
start_intro_without_boxes() {
  local display=$1 driver=$2
  shift 2
  (
    unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
    [ -z "$display" ] || export DISPLAY="$display"
    [ -z "$driver" ] || export SDL_VIDEODRIVER="$driver"
    exec setsid "$intro" "$@" >"$work/stdout" 2>"$work/stderr"
  ) &
  intro_pid=$!
  intro_groups+=("$intro_pid")
}

export MESA_SHADER_CACHE_DISABLE=true
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=disk
export SDL_DISKAUDIOFILE="$work/sound.raw"

case "$case_name" in
  windowed)
    start_display 1920x1080
    start_intro
    answer_question Escape
    window=$(find_window "$INTRO_WINDOW" "the intro's window")
    expect_geometry "$window" 1920x1080+0+0
    expect_scene 1920 1080
    # The viewport follows the window: shrunk and grown back, the scene
    # fills it again.
    xdotool windowsize "$window" 960 540
    sleep 1
    expect_geometry "$window" 960x540+0+0
    xdotool windowsize "$window" 1920 1080
    expect_scene 1920 1080
    press_escape "$window"
    expect_exit_zero 15
    expect_no_messages
    "$checker" sound "$work/sound.raw" 22050 || fail "the sound played is not the song"
    ;;

  fullscreen)
    # Without a window manager both answers give the same 1920x1080 window
    # at (0, 0) on a 1920x1080 screen, and Xvfb has no other display mode to
    # switch from. Under one, No gives a framed window and Yes a borderless
    # one that asks to cover the screen.
    start_display 1920x1080
    start_window_manager
    start_intro
    answer_question Escape
    window=$(find_window "$INTRO_WINDOW" "the intro's window")
    within_15s "No gave a window without a frame at (0, 0)" framed "$window"
    ! wants_fullscreen "$window" || fail "No gave a fullscreen window"
    press_escape "$window"
    expect_exit_zero 15

    start_intro
    answer_question Return
    window=$(find_window "$INTRO_WINDOW" "the intro's window")
    within_15s "Yes gave no fullscreen 1920x1080 window at (0, 0)" fullscreen_in_place "$window"
    expect_scene 1920 1080
    press_escape "$window"
    expect_exit_zero 15
    expect_no_messages
    "$checker" sound "$work/sound.raw" 22050 || fail "the sound played is not the song"
    ;;

  signalled)
    # SIGTERM while the question is shown, SIGINT and SIGHUP while the error
    # box is (a 1600x900 screen has no fullscreen mode).
    start_display 1600x900
    start_intro
    expect_signal_takes_box TERM "$QUESTION" "the fullscreen question"
    for signal in INT HUP; do
      start_intro
      answer_question Return
      expect_signal_takes_box "$signal" "$ERROR_BOX" "the error box"
    done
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
    # in a box instead of drawing, and ends with exit status 1.
    start_display 1920x1080
    MESA_GL_VERSION_OVERRIDE=1.5 start_intro
    answer_question Escape
    expect_error_box
    ;;

  no-window)
    # Nowhere to open a window: the intro says why, then "window_init()!"
    # (on standard error, as no box can be shown either), starts no sound and
    # ends with exit status 1. A display that does not answer is a number no
    # server holds, kept from the other tests by their lock meanwhile.
    lock_display_numbers
    silent=""
    for n in $DISPLAY_NUMBERS; do display_number_free "$n" && { silent=":$n"; break; }; done
    [ -n "$silent" ] || fail "found no free X display number"
    # what | DISPLAY | SDL_VIDEODRIVER | the reason on standard error
    while IFS='|' read -r what display driver reason; do
      case_name="no-window: $what"
      start_intro_without_boxes "$display" "$driver"
      expect_exit_code 1 15
      grep -q "^intro: $reason" "$work/stderr" || fail "no reason \"$reason\" on standard error"
      grep -qx 'error: window_init()!' "$work/stderr" || fail "no \"window_init()!\" on standard error"
      expect_no_sound_started
    done <<CASES
no display|||no display to open a window on
a display that does not answer|$silent||no display to open a window on
a video driver SDL lacks||bogus|cannot start the video subsystem
CASES
    case_name=no-window
    ;;

  command-line)
    # The intro takes no arguments but --help, which gets the usage on
    # standard output and 0; anything else gets a word naming it (quoted,
    # escaped) and the usage on standard error, and 2. Either ends before
    # the question is asked. An argument's escapes (\033) are made bytes.
    # arguments | exit code | where the usage goes | the word on standard error
    while IFS='|' read -r arguments code usage_stream word; do
      case_name="command-line: $arguments"
      read -ra words <<<"$(printf '%b' "$arguments")"
      start_intro_without_boxes "" "" "${words[@]}"
      expect_exit_code "$code" 15
      grep -q '^usage: intro$' "$work/$usage_stream" || fail "no usage on standard ${usage_stream#std}"
      if grep -q 'fullscreen?' "$work/stderr"; then fail "the question was asked"; fi
      if grep -q $'\e' "$work/stderr"; then fail "a control byte reached standard error"; fi
      if [ "$usage_stream" = stdout ]; then
        [ ! -s "$work/stderr" ] || fail "--help wrote to standard error"
      else
        grep -qxF "$word" "$work/stderr" || fail "no word of the argument it does not take"
        [ ! -s "$work/stdout" ] || fail "a wrong command line wrote to standard output"
      fi
    done <<CASES
--help|0|stdout|
-h|0|stdout|
--help --version|0|stdout|
--version|2|stderr|intro: unknown option '--version'
song.wav|2|stderr|intro: unexpected argument 'song.wav'
song\033[2J.wav|2|stderr|intro: unexpected argument 'song\x1b[2J.wav'
CASES
    case_name=command-line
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
