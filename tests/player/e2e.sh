#!/usr/bin/env bash
# intro-player run as a user runs it, on a virtual X display that this
# script starts: the picture it shows held against intro-capture's, keys,
# the sound the device played (recorded by SDL's disk driver) held against
# the synthesizer's from the exact sample, a shader file changed under it,
# and the exit codes.
#
# usage: e2e.sh CASE PLAYER CAPTURE CHECKER
#   CAPTURE: intro-capture, whose frame is the reference picture
#   CASE: picture | sound | shader | no-display | command-line
set -euo pipefail

case_name=$1
player=$2
capture=$3
checker=$4

source "$(dirname "$0")/../e2e_lib.sh"

PLAYER_WINDOW='^ +0x[0-9a-f]+ "intro-player"'

# Starts the player in a process group of its own, recording its sound.
# INTRO_PRELOAD (sanitizer builds): a library loaded with the player alone.
start_player() {
  rm -f "$work/sound.raw"
  if [ -n "${INTRO_PRELOAD:-}" ]; then
    LD_PRELOAD="$INTRO_PRELOAD" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
      setsid "$player" "$@" >"$work/stdout" 2>"$work/stderr" &
  else
    setsid "$player" "$@" >"$work/stdout" 2>"$work/stderr" &
  fi
  intro_pid=$!
  intro_groups+=("$intro_pid")
}

# The window's content as raw RGB.
screenshot() {
  xwd -id "$1" -silent | convert xwd:- -depth 8 "rgb:$2"
}

# Waits until the window shows the picture in REFERENCE.rgb (within 4 levels
# on 99 % of the pixels).
expect_picture() {
  local window=$1 reference=$2 width=$3 height=$4 what=$5 deadline=$((SECONDS + 60))
  while :; do
    screenshot "$window" "$work/shot.rgb"
    "$checker" same-picture "$work/shot.rgb" "$reference" "$width" "$height" 4 99 >"$work/picture.txt" && {
      echo "$what: $(cat "$work/picture.txt")"
      return
    }
    kill -0 "$intro_pid" 2>/dev/null || fail "the player ended before it showed $what"
    ((SECONDS < deadline)) || { cat "$work/picture.txt"; fail "the window does not show $what"; }
    sleep 0.2
  done
}

# The scene at MM milliseconds, WIDTH x HEIGHT, as intro-capture frame
# draws it, as raw RGB.
reference_picture() {
  "$capture" frame "$1" "$work/reference.png" --size "$2x$3" >/dev/null
  convert "$work/reference.png" -alpha off -depth 8 "rgb:$4"
}

# Seconds since the epoch, with fractions.
now() {
  date +%s.%N
}

# Waits until (the lower half of) the window is all COLOUR; prints the
# seconds it took from START.
expect_colour() {
  local window=$1 colour=$2 width=$3 height=$4 start=$5 part=${6:-whole} deadline=$((SECONDS + 20))
  while :; do
    screenshot "$window" "$work/shot.rgb"
    if [ "$part" = lower ]; then
      convert -size "${width}x${height}" -depth 8 "rgb:$work/shot.rgb" -crop "${width}x$((height / 2))+0+$((height / 2))" \
        "rgb:$work/part.rgb"
      "$checker" colour "$work/part.rgb" "$width" $((height / 2)) "$colour" 99 >"$work/colour.txt" && break
    else
      "$checker" colour "$work/shot.rgb" "$width" "$height" "$colour" 99 >"$work/colour.txt" && break
    fi
    kill -0 "$intro_pid" 2>/dev/null || fail "the player ended before it showed #$colour"
    ((SECONDS < deadline)) || { cat "$work/colour.txt"; fail "the window does not show #$colour"; }
    sleep 0.05
  done
  awk -v end="$(now)" -v start="$start" 'BEGIN { printf "%.2f\n", end - start }'
}

expect_no_messages() {
  if grep -q '^intro-player:' "$work/stderr"; then fail "the player reported a problem"; fi
}

press() {
  xdotool key --window "$1" "$2"
}

# Writes a shader file whole, as editors save: beside it, then renamed over it.
save_shader() {
  printf '%b' "$2" >"$1.new"
  mv "$1.new" "$1"
}

export MESA_SHADER_CACHE_DISABLE=true
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=disk
export SDL_DISKAUDIOFILE="$work/sound.raw"

case "$case_name" in
  picture)
    # Paused at 60 s it shows the scene at 60000 ms; Right shows 61000;
    # Escape ends it with 0.
    start_display 1280x720
    reference_picture 60000 640 360 "$work/at60.rgb"
    reference_picture 61000 640 360 "$work/at61.rgb"
    start_player --at 60 --paused --size 640x360
    window=$(find_window "$PLAYER_WINDOW" "the player's window")
    expect_geometry "$window" 640x360+320+180
    expect_picture "$window" "$work/at60.rgb" 640 360 "the picture at 60 s"
    press "$window" Right
    expect_picture "$window" "$work/at61.rgb" 640 360 "the picture at 61 s after Right"
    press "$window" Escape
    expect_exit_zero 15
    expect_no_messages
    ;;

  sound)
    # Playing from 30 s, the device receives the song from sample
    # 1,323,000 bit for bit.
    start_display 1280x720
    start_player --at 30 --size 320x180
    window=$(find_window "$PLAYER_WINDOW" "the player's window")
    # Four seconds of sound (8 bytes a frame) after the silence while the
    # song renders up to 30 s: from the recording's first byte that is not 0.
    deadline=$((SECONDS + 90))
    while :; do
      first=$(cmp "$work/sound.raw" /dev/zero 2>/dev/null | sed -n 's/.* differ: byte \([0-9]*\),.*/\1/p' || true)
      [ -n "$first" ] && (($(stat -c %s "$work/sound.raw") - first > 4 * 44100 * 8)) && break
      ((SECONDS < deadline)) || fail "the device received less than 4 s of sound within 90 s"
      sleep 0.5
    done
    press "$window" Escape
    expect_exit_zero 15
    expect_no_messages
    "$checker" song-from "$work/sound.raw" 1323000 $((3 * 44100)) || fail "the sound played is not the song from 30 s"
    ;;

  shader)
    # A scene from a file: replaced by one that paints one colour, it shows
    # that colour (the time it takes is said here; player-bench measures it
    # apart from the load of other tests); a broken one leaves the last good
    # picture and says where it is broken.
    start_display 1280x720
    scene="$work/scene.glsl"
    save_shader "$scene" 'void main()\n{\n    gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n}\n'
    start_player --shader "$scene" --paused --size 320x180
    window=$(find_window "$PLAYER_WINDOW" "the player's window")
    expect_colour "$window" ff0000 320 180 "$(now)" >/dev/null
    start=$(now)
    save_shader "$scene" 'void main()\n{\n    gl_FragColor = vec4(0.2, 0.6, 1.0, 1.0);\n}\n'
    took=$(expect_colour "$window" 3399ff 320 180 "$start")
    echo "the new colour showed $took s after the file was replaced (polling screenshots included)"

    save_shader "$scene" 'void main()\n{\n    gl_FragColor = vec4(no_such_colour);\n}\n'
    deadline=$((SECONDS + 10))
    until grep -q 'did not build' "$work/stderr"; do
      ((SECONDS < deadline)) || fail "no word of the broken shader within 10 s"
      sleep 0.1
    done
    sleep 0.5
    grep -E "scene\.glsl:3:[0-9]+: error" "$work/stderr" || fail "the error is not given at the file's line 3"
    # The log shows at the top; beneath it the last good picture stays.
    expect_colour "$window" 3399ff 320 180 "$(now)" lower >/dev/null
    press "$window" Escape
    expect_exit_zero 15
    ;;

  no-display)
    (unset DISPLAY WAYLAND_DISPLAY; exec setsid "$player" >"$work/stdout" 2>"$work/stderr") &
    intro_pid=$!
    intro_groups+=("$intro_pid")
    wait_for_exit 15
    [ "$exit_code" -eq 1 ] || fail "without a display the exit code is $exit_code, not 1"
    grep -q '^intro-player: no display' "$work/stderr" || fail "no word of the missing display"
    [ ! -e "$work/sound.raw" ] || fail "the sound device was opened"
    ;;

  command-line)
    code=0
    "$player" --at 60 --bogus >"$work/stdout" 2>"$work/stderr" || code=$?
    [ "$code" -eq 2 ] || fail "a wrong option gave exit code $code, not 2"
    grep -q "^intro-player: unknown option '--bogus'" "$work/stderr" || fail "no word of the wrong option"
    grep -q '^usage: intro-player' "$work/stderr" || fail "no usage after the wrong option"
    code=0
    "$player" --loop 20 10 >"$work/stdout" 2>"$work/stderr" || code=$?
    [ "$code" -eq 2 ] || fail "a loop ending before it starts gave exit code $code, not 2"
    # A scene file that cannot be read is said before any window opens, its
    # name quoted and escaped, with the system's reason.
    code=0
    "$player" --shader "$work/none"$'\e[2J'".glsl" >"$work/stdout" 2>"$work/stderr" || code=$?
    [ "$code" -eq 1 ] || fail "a missing scene file gave exit code $code, not 1"
    grep -qF "intro-player: cannot read '$work/none\x1b[2J.glsl': No such file or directory" "$work/stderr" ||
      fail "no word of the missing scene file"
    if grep -q $'\e' "$work/stderr"; then fail "a control byte of the name reached standard error"; fi
    "$player" --help >"$work/stdout" 2>"$work/stderr" || fail "--help did not exit 0"
    grep -q '^usage: intro-player' "$work/stdout" || fail "--help printed no usage"
    ;;

  *)
    echo "unknown case: $case_name" >&2
    exit 2
    ;;
esac
echo "PASS ($case_name)"
