#!/usr/bin/env bash
# The native Windows intro run under Wine as a user runs it, on a virtual X
# display that this script starts: the "zu_" question answered Yes or No,
# the window each answer gives, the scene on screen, Escape and closing, the
# error box on a small screen, a run without a sound device, and the sound
# recorded through ALSA's file plugin, which must equal the song bit for bit
# from frame 0. And intro-capture.exe audio and stems, whose samples must
# have the digests of the Linux build. The same checks for either build:
# the x86-64 one under 64-bit Wine, the i686 one under 32-bit Wine.
#
# usage: wine_e2e.sh CASE WINE_ARCH BUILD_DIR CHECKER PREFIX_DIR SONG_DIGEST
#   CASE: windowed | fullscreen | small-screen | capture-audio | capture-stems
#   WINE_ARCH: win64 (the x86-64 build) | win32 (the i686 build)
#   SONG_DIGEST: the md5 of the song's samples, as every build renders them
set -euo pipefail

case_name=$1
WINE_ARCH=$2
build_dir=$3
checker=$4
WINE_PREFIX_DIR=$5
song_digest=$6

source "$(dirname "$0")/wine_env.sh"
source "$(dirname "$0")/../e2e_lib.sh"

# Every Windows process of the prefix (the intro, its explorer) goes at the
# end, so that the next test starts its own on its own display.
stop_wine() {
  timeout 20 "$wineserver" -k 2>/dev/null || true
  timeout 20 "$wineserver" -w 2>/dev/null || true
}
cleanup_hooks+=(stop_wine)

export HOME="$work/home"
mkdir -p "$HOME"
export MESA_SHADER_CACHE_DISABLE=true

# Starts the intro under Wine in a process group of its own, within an
# outer time limit.
start_intro() {
  setsid timeout 300 "$wine" "$build_dir/intro.exe" >"$work/stdout" 2>"$work/stderr" &
  intro_pid=$!
  intro_groups+=("$intro_pid")
}

QUESTION='^ +0x[0-9a-f]+ "zu_": \("intro.exe" "intro.exe"\)'
ERROR_BOX='^ +0x[0-9a-f]+ "error": \("intro.exe" "intro.exe"\)'
# The intro's own window has no title; Wine's helper windows are 1x1.
INTRO_WINDOW='^ +0x[0-9a-f]+ \(has no name\): \("intro.exe" "intro.exe"\)  [0-9]{3,}x[0-9]{3,}'

# Waits until the window is mapped and viewable: only then can it take the
# focus.
wait_viewable() {
  local deadline=$((SECONDS + 30))
  until xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; do
    ((SECONDS < deadline)) || fail "window $1 did not become viewable"
    sleep 0.1
  done
}

# Wine's windows take keys once they have the focus.
press() {
  wait_viewable "$1"
  xdotool windowfocus --sync "$1" key "$2"
}

answer_question() {
  press "$(find_window "$QUESTION" "the fullscreen question" 60)" "$1"
}

# The child window of a framed window that holds its client area, once
# Wine has made it.
client_window() {
  local deadline=$((SECONDS + 30)) id
  while :; do
    id=$(xwininfo -id "$1" -children | awk '/^ +0x[0-9a-f]+ /{print $1; exit}')
    [ -n "$id" ] && { echo "$id"; return; }
    ((SECONDS < deadline)) || fail "the window $1 has no client window"
    sleep 0.1
  done
}

# The md5 of a WAVE file's sample data: the bytes of its "data" chunk, found
# by walking the chunks after the RIFF header.
wav_samples_md5() {
  local file=$1 offset=12 id size
  while :; do
    id=$(head -c $((offset + 4)) "$file" | tail -c 4)
    size=$(od -An -tu4 -j $((offset + 4)) -N 4 "$file" | tr -d ' ')
    [ -n "$size" ] || fail "$file has no data chunk"
    [ "$id" = data ] && break
    offset=$((offset + 8 + size + size % 2))
  done
  dd if="$file" iflag=skip_bytes,count_bytes skip=$((offset + 8)) count="$size" bs=1M status=none | md5sum | cut -d' ' -f1
}

expect_no_messages() {
  if grep -q '^intro:' "$work/stderr"; then fail "the intro reported a problem"; fi
}

case "$case_name" in
  windowed)
    # No: a framed window centred on the screen by the arithmetic shift. The
    # frame makes it 1928 wide and 1107 high for a 1920x1080 client area:
    # (1920 - 1928) >> 1 = -4 and (1080 - 1107) >> 1 = -14 (not -13). Wine
    # clips the height to the screen. With no sound device the intro runs
    # silent and says so once.
    start_display 1920x1080
    start_intro
    answer_question n
    window=$(find_window "$INTRO_WINDOW" "the intro's window" 60)
    geometry=$(window_geometry "$window")
    position=$(xwininfo -id "$window" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x "," y}')
    [[ $geometry == 1928x* && $position == -4,-14 ]] ||
      fail "No gave a window of $geometry at ($position), expected 1928 wide at (-4, -14)"
    client=$(client_window "$window")
    client_geometry=$(window_geometry "$client")
    [[ $client_geometry == 1920x* ]] || fail "the client area is $client_geometry, expected 1920 wide"
    client_height=${client_geometry#1920x}
    client_height=${client_height%%+*}
    expect_scene 1920 "$client_height" "$client"
    press "$window" Escape
    expect_exit_zero 20
    lines=$(grep -c '^intro:' "$work/stderr" || true)
    [ "$lines" -eq 1 ] && grep -q '^intro: no sound' "$work/stderr" || fail "expected one line saying there is no sound"
    ;;

  fullscreen)
    # Yes: the display switched to 1920x1080x32 and a borderless window over
    # it at (0, 0), where No gives a 1928-wide frame at (-4, -14). Closed
    # with Alt+F4, which reaches WM_CLOSE through default processing.
    start_display 1920x1080
    start_intro
    answer_question Return
    window=$(find_window "$INTRO_WINDOW" "the intro's window" 60)
    expect_geometry "$window" 1920x1080+0+0
    expect_scene 1920 1080
    press "$window" alt+F4
    expect_exit_zero 20

    # Again with ALSA's file plugin as the sound device: it takes what Wine
    # plays into a file, about four times faster than real time, so the
    # render thread must stay ahead of that. Nothing else runs meanwhile: no
    # screenshots (each a second of work on a core), and llvmpipe on one
    # core, where a real machine draws on its GPU.
    cat >"$HOME/.asoundrc" <<ASOUND
pcm.!default {
  type file
  slave.pcm "null"
  file "$work/sound.raw"
  format "raw"
}
ASOUND
    LP_NUM_THREADS=1 start_intro
    answer_question Return
    window=$(find_window "$INTRO_WINDOW" "the intro's window" 60)
    expect_geometry "$window" 1920x1080+0+0
    # Ten seconds of the song recorded (8 bytes a frame), however long a
    # loaded machine takes to play them.
    least_frames=441000
    deadline=$((SECONDS + 60))
    until (($(stat -c %s "$work/sound.raw" 2>/dev/null || echo 0) >= least_frames * 8)); do
      ((SECONDS < deadline)) || fail "less than $least_frames frames were played within 60 s"
      sleep 0.2
    done
    press "$window" Escape
    expect_exit_zero 20
    expect_no_messages
    "$checker" song "$work/sound.raw" "$least_frames" || fail "the sound played is not the song from frame 0"
    ;;

  small-screen)
    # Yes on a 1600x900 screen: the display has no 1920x1080 mode, so
    # window_init fails before any window exists, the "window_init()!" box
    # captioned "error" follows, and the exit code is 1.
    start_display 1600x900
    start_intro
    answer_question Return
    box=$(find_window "$ERROR_BOX" "the error box" 60)
    if xwininfo -root -tree | grep -qE "$INTRO_WINDOW"; then fail "the intro's window is open under the error box"; fi
    grep -q 'ChangeDisplaySettingsA to 1920x1080x32 failed' "$work/stderr" || fail "no word of the refused display mode"
    press "$box" Return
    expect_exit_code 1 20
    ;;

  capture-audio)
    # The sample data of the built-in song, as every build renders it: the
    # C library's own sin and exp2 differ from glibc's in the last bit on a
    # few calls, and must change no frame.
    unset DISPLAY WAYLAND_DISPLAY
    timeout 300 "$wine" "$build_dir/intro-capture.exe" audio "$work/song.wav" >"$work/stdout" 2>"$work/stderr" ||
      fail "intro-capture.exe audio failed"
    digest=$(wav_samples_md5 "$work/song.wav")
    [ "$digest" = "$song_digest" ] || fail "the song's sample data has the digest $digest"
    echo "the song written under Wine has the digest of every build: $digest"
    ;;

  capture-stems)
    # The seven stems as the Linux build writes them (their sample data's
    # digests, taken there), into a folder named with a slash at the end,
    # over seven earlier files. A read-only one among them is refused, and
    # the folder stays as it was; once it may be written, all seven are
    # replaced together and nothing else is left beside them.
    unset DISPLAY WAYLAND_DISPLAY
    mkdir -p "$work/stems"
    for voice in 1 2 3 4 5 6 7; do echo earlier >"$work/stems/voice$voice.wav"; done
    chmod 444 "$work/stems/voice7.wav"
    status=0
    timeout 60 "$wine" "$build_dir/intro-capture.exe" stems "$work/stems/" >"$work/stdout" 2>"$work/stderr" ||
      status=$?
    [ "$status" -eq 1 ] || fail "stems over a read-only voice7.wav ended with $status, expected 1"
    grep -q "^intro-capture stems: cannot replace '.*voice7.wav': it is read-only" "$work/stderr" ||
      fail "no word of the read-only voice7.wav: $(cat "$work/stderr")"
    [ "$(cat "$work"/stems/*)" = "$(printf 'earlier\n%.0s' 1 2 3 4 5 6 7)" ] ||
      fail "the refusal changed the earlier stems"
    [ "$(ls -A "$work/stems" | wc -l)" -eq 7 ] || fail "the refusal left files behind: $(ls -A "$work/stems")"
    chmod 644 "$work/stems/voice7.wav"
    timeout 300 "$wine" "$build_dir/intro-capture.exe" stems "$work/stems/" >"$work/stdout" 2>"$work/stderr" ||
      fail "intro-capture.exe stems failed"
    [ "$(ls -A "$work/stems" | wc -l)" -eq 7 ] || fail "stems left other files beside the seven: $(ls -A "$work/stems")"
    expected=(ae8783fb83981a281b9a2b1f0a6d3326 1bccea1cedc6f18cce65cbbab32689f1 fc4512d7973590a43c4cea7632c8a871
              7aad909315255d1013b7a44175346ff3 43d3306e2da643793a4463df5e8e64eb 0a71a7b64e6efdbe5e8387bddcf6598a
              c7115fbabc090b4cdedd5beb3fddae2e)
    for voice in 1 2 3 4 5 6 7; do
      digest=$(wav_samples_md5 "$work/stems/voice$voice.wav")
      [ "$digest" = "${expected[voice - 1]}" ] || fail "voice$voice.wav's sample data has the digest $digest"
    done
    echo "the seven stems written under Wine have the digests of the Linux build"
    ;;

  *)
    echo "unknown case: $case_name" >&2
    exit 2
    ;;
esac
echo "PASS ($case_name)"
