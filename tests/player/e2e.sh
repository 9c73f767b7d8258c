#!/usr/bin/env bash
# intro-player run as a user runs it, on a virtual X display that this
# script starts: the picture it shows held against intro-capture's, keys,
# the sound the device played (recorded by SDL's disk driver) held against
# the synthesizer's from the exact sample, a shader file changed under it,
# and the exit codes.
#
# usage: e2e.sh CASE PLAYER CAPTURE CHECKER CLOSER
#   CAPTURE: intro-capture, whose frame is the reference picture
#   CLOSER: x11-close-request, which asks a window to close as a window
#   manager would
#   CASE: picture | sound | shader | no-display | command-line |
#         never-ending-shader | window-size | fullscreen | destroyed-window |
#         screenshot
set -euo pipefail

case_name=$1
player=$2
capture=$3
checker=$4
closer=$5

source "$(dirname "$0")/../e2e_lib.sh"

PLAYER_WINDOW='^ +0x[0-9a-f]+ "intro-player"'

# Starts the player in a process group of its own, recording its sound.
# INTRO_PRELOAD (sanitizer builds): a library loaded with the player alone.
# A background job of a script starts with SIGINT ignored; the player gets
# it as from a terminal.
start_player() {
  rm -f "$work/sound.raw"
  if [ -n "${INTRO_PRELOAD:-}" ]; then
    LD_PRELOAD="$INTRO_PRELOAD" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
      setsid env --default-signal=INT "$player" "$@" >"$work/stdout" 2>"$work/stderr" &
  else
    setsid env --default-signal=INT "$player" "$@" >"$work/stdout" 2>"$work/stderr" &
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

# Starts the player held at 60 s in a window of WIDTH x HEIGHT and waits
# until it shows REFERENCE.rgb; the window's id goes to `window`.
start_held_at_60() {
  local width=$1 height=$2 reference=$3
  start_player --at 60 --paused --size "${width}x$height"
  window=$(find_window "$PLAYER_WINDOW" "the player's window")
  expect_picture "$window" "$reference" "$width" "$height" "the picture at 60 s in ${width}x$height"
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

# CPU seconds the GL driver's drawing threads of the player have used.
driver_seconds() {
  local task ticks=0
  for task in /proc/"$intro_pid"/task/*; do
    [[ "$(cat "$task/comm" 2>/dev/null)" == llvmpipe-* ]] || continue
    ticks=$((ticks + $(awk '{print $14 + $15}' "$task/stat" 2>/dev/null || echo 0)))
  done
  echo $((ticks / $(getconf CLK_TCK)))
}

# Waits until the driver has been drawing for SECONDS of CPU: a frame of a
# shader that never ends is then in GL for good.
expect_driver_busy() {
  local seconds=$1 deadline=$((SECONDS + 60))
  until (($(driver_seconds) >= seconds)); do
    kill -0 "$intro_pid" 2>/dev/null || fail "the player ended while the shader was drawing"
    ((SECONDS < deadline)) || fail "the GL driver did not draw the shader for $seconds s within 60 s"
    sleep 0.2
  done
}

# Waits for the player to end after HOW (a key, a close request or a
# signal) and says how long it took; more than LIMIT seconds fails.
expect_end_within() {
  local limit=$1 what=$2 start took
  start=$(now)
  shift 2
  "$@"
  while kill -0 "$intro_pid" 2>/dev/null; do
    if awk -v now="$(now)" -v start="$start" -v limit="$limit" 'BEGIN { exit !(now - start > limit) }'; then
      fail "the player did not end within $limit s of $what"
    fi
    sleep 0.01
  done
  took=$(awk -v end="$(now)" -v start="$start" 'BEGIN { printf "%.2f", end - start }')
  echo "$what: the player ended $took s after it was sent"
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
    start_held_at_60 640 360 "$work/at60.rgb"
    expect_geometry "$window" 640x360+320+180
    press "$window" Right
    expect_picture "$window" "$work/at61.rgb" 640 360 "the picture at 61 s after Right"
    press "$window" Escape
    expect_exit_zero 15
    expect_no_messages
    ;;

  screenshot)
    # P, held at 60 s and drawn at half the window's size, writes the frame
    # at the window's full size as intro-capture frame draws it; again, under
    # a new name, the first left as it was; nothing else in the folder.
    start_display 1280x720
    reference_picture 60000 640 360 "$work/at60.rgb"
    mkdir "$work/shots"
    cd "$work/shots"
    start_player --at 60 --paused --size 640x360 --scale 0.5
    window=$(find_window "$PLAYER_WINDOW" "the player's window")
    for name in intro-player-60000ms.png intro-player-60000ms-2.png; do
      press "$window" p
      deadline=$((SECONDS + 60))
      until grep -q "wrote $name (640x360); any other size: intro-capture frame 60000 " "$work/stdout"; do
        kill -0 "$intro_pid" 2>/dev/null || fail "the player ended before it wrote $name"
        ((SECONDS < deadline)) || fail "no $name within 60 s"
        sleep 0.2
      done
      [ "$(identify -format %wx%h "$name")" = 640x360 ] || fail "$name is not 640x360"
    done
    cmp -s intro-player-60000ms.png intro-player-60000ms-2.png || fail "the two pictures of one frame differ"
    convert intro-player-60000ms.png -alpha off -depth 8 "rgb:$work/shot.rgb"
    "$checker" same-picture "$work/shot.rgb" "$work/at60.rgb" 640 360 4 99 || fail "the picture is not the frame"
    [ "$(ls -A | tr '\n' ' ')" = "intro-player-60000ms-2.png intro-player-60000ms.png " ] ||
      fail "the folder holds $(ls -A)"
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
    # Said plainly, and nothing else: not the drivers SDL would try.
    (unset DISPLAY WAYLAND_DISPLAY; exec setsid "$player" >"$work/stdout" 2>"$work/stderr") &
    intro_pid=$!
    intro_groups+=("$intro_pid")
    wait_for_exit 15
    [ "$exit_code" -eq 1 ] || fail "without a display the exit code is $exit_code, not 1"
    [ "$(cat "$work/stderr")" = "intro-player: no display to open a window on" ] ||
      fail "without a display the player said more or other than that there is none"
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

  never-ending-shader)
    # A shader whose frame never ends (llvmpipe has no watchdog): Escape,
    # the window's close, SIGTERM, SIGINT and SIGHUP each end the player at
    # once, the signals by themselves; a frame of it used to hold them for
    # as long as it took.
    start_display 1280x720
    scene="$work/never.glsl"
    save_shader "$scene" 'uniform int mm;\n\nvoid main()\n{\n    float x = float(mm);\n    float y = 0.0;\n    while (x >= 0.0) {\n        while (y >= 0.0) {\n            y += 1.0;\n            x += y * 0.000001;\n        }\n        x += 1.0;\n    }\n    gl_FragColor = vec4(x, y, 0.0, 1.0);\n}\n'
    for how in Escape close SIGTERM SIGINT SIGHUP; do
      start_player --shader "$scene" --hud --paused --size 640x360
      window=$(find_window "$PLAYER_WINDOW" "the player's window")
      expect_driver_busy 1
      case $how in
        Escape) expect_end_within 5 "Escape" press "$window" Escape; expected=0 ;;
        close) expect_end_within 5 "the window's close" "$closer" "$window"; expected=0 ;;
        *) expect_end_within 5 "$how" kill "-${how#SIG}" "$intro_pid"; expected=$((128 + $(kill -l "${how#SIG}"))) ;;
      esac
      wait_for_exit 1
      [ "$exit_code" -eq "$expected" ] || fail "after $how the exit code is $exit_code, not $expected"
      if [ "$expected" -ne 0 ]; then
        grep -qx "intro-player: stopped by $how" "$work/stderr" || fail "no word of $how"
      fi
    done
    ;;

  window-size)
    # Grown from outside far beyond what GL draws into (it crashed the
    # driver), the window is made smaller and the player goes on; back at a
    # size it shows the picture there.
    start_display 1280x720
    reference_picture 60000 640 360 "$work/at60.rgb"
    start_held_at_60 640 360 "$work/at60.rgb"
    xdotool windowsize "$window" 32767 32767
    deadline=$((SECONDS + 20))
    while :; do
      size=$(window_geometry "$window" | sed 's/+.*//')
      ((${size%x*} <= 16384 && ${size#*x} <= 16384)) && break
      ((SECONDS < deadline)) || fail "the window stayed at $size"
      kill -0 "$intro_pid" 2>/dev/null || fail "the player ended after the window was grown"
      sleep 0.2
    done
    echo "grown to 32767x32767, the window was made $size"
    sleep 2
    kill -0 "$intro_pid" 2>/dev/null || fail "the player ended at $size"
    xdotool windowsize "$window" 640 360
    expect_picture "$window" "$work/at60.rgb" 640 360 "the picture at 640x360 again"
    press "$window" Escape
    expect_exit_zero 15
    expect_no_messages
    ;;

  fullscreen)
    # With no window manager to carry out fullscreen, F lays the window
    # over the screen and draws for that size; F again puts it back, and
    # --fullscreen starts that way.
    start_display 1280x720
    reference_picture 60000 1280 720 "$work/full.rgb"
    reference_picture 60000 640 360 "$work/windowed.rgb"
    start_held_at_60 640 360 "$work/windowed.rgb"
    press "$window" f
    expect_picture "$window" "$work/full.rgb" 1280 720 "the picture over the screen after F"
    expect_geometry "$window" 1280x720+0+0
    press "$window" f
    expect_picture "$window" "$work/windowed.rgb" 640 360 "the picture in the window after F again"
    expect_geometry "$window" 640x360+320+180
    press "$window" Escape
    expect_exit_zero 15
    start_player --at 60 --paused --fullscreen
    window=$(find_window "$PLAYER_WINDOW" "the player's window")
    expect_picture "$window" "$work/full.rgb" 1280 720 "the picture with --fullscreen"
    expect_geometry "$window" 1280x720+0+0
    press "$window" Escape
    expect_exit_zero 15
    expect_no_messages
    ;;

  destroyed-window)
    # Destroyed under the player, or its connection cut, the window's end
    # is said in one line, with 1.
    start_display 1280x720
    for how in windowclose windowkill; do
      start_player --paused --mute --size 320x180
      window=$(find_window "$PLAYER_WINDOW" "the player's window")
      sleep 1
      xdotool "$how" "$window"
      expect_exit_code 1 15
      [ "$(grep -cv '^ALSA lib ' "$work/stderr")" -eq 1 ] || fail "after $how the player said more than one line"
      case $how in
        windowclose) grep -qx 'intro-player: the window was destroyed by another program' "$work/stderr" ;;
        windowkill) grep -q '^intro-player: the display closed its connection' "$work/stderr" ;;
      esac || fail "after $how the player did not say what happened"
    done
    ;;

  *)
    echo "unknown case: $case_name" >&2
    exit 2
    ;;
esac
echo "PASS ($case_name)"
