# Shared by the end-to-end harnesses (tests/shell/e2e.sh for the SDL2 intro,
# tests/wine/wine_e2e.sh for the Windows one): a work folder, a virtual X
# display of a given size, windows found by name, and a failure that shows
# the program's standard error. Source it after setting case_name.

work=$(mktemp -d "${TMPDIR:-/tmp}/intro-e2e.XXXXXX")
xvfb_pid=""
intro_pid=""
intro_groups=()
cleanup_hooks=()

# Each program under test leads a process group of its own; boxes may be
# forked children that would outlive it.
cleanup() {
  local group hook
  for hook in "${cleanup_hooks[@]}"; do "$hook" || true; done
  for group in "${intro_groups[@]}"; do kill -KILL -- "-$group" 2>/dev/null || true; done
  [ -z "$intro_pid" ] || wait "$intro_pid" 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# What the program said on standard error, for any failure.
fail() {
  echo "FAIL ($case_name): $*" >&2
  if [ -s "$work/stderr" ]; then
    echo "--- the program's standard error:" >&2
    grep -v '^ALSA lib ' "$work/stderr" >&2 || true
  else
    echo "--- the program wrote nothing to standard error" >&2
  fi
  exit 1
}

# Display numbers are handed out under a lock, so that tests running side by
# side do not race for the same one; Xvfb's own lock file guards against
# everyone else. Takes the lock into display_lock.
display_lock=""
lock_display_numbers() {
  exec {display_lock}>"${TMPDIR:-/tmp}/intro-e2e-display.lock"
  flock "$display_lock"
}

# The display numbers tried, and whether a server holds one.
DISPLAY_NUMBERS=$(seq 50 150)
display_number_free() {
  local n=$1
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && return 1
  # A server in another root (a container sharing this network) shows only
  # by its abstract socket, which clients would reach first.
  ! grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null
}

# Starts Xvfb on a free display number. Without -noreset the server resets
# when its last client leaves, and drops whoever connects in that moment:
# the intro, right after its question box has closed.
start_display() {
  local size=$1 n lock deadline
  lock_display_numbers
  lock=$display_lock
  for n in $DISPLAY_NUMBERS; do
    display_number_free "$n" || continue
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

# Prints the id of the top-level window whose xwininfo line matches the
# extended regular expression, waiting for it to appear. When the program
# ends first, or the wait is over, says so with the reason the program gave.
find_window() {
  local pattern=$1 what=$2 within=${3:-30}
  local deadline=$((SECONDS + within)) id reason
  while :; do
    id=$(xwininfo -root -tree 2>/dev/null | grep -E "$pattern" | awk '{print $1}' | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    # A program that could not show a box says so: no need to wait longer.
    if reason=$(grep -m 1 'no message box can be shown' "$work/stderr" 2>/dev/null); then
      fail "$what did not appear: the program says \"$reason\""
    fi
    kill -0 "$intro_pid" 2>/dev/null || fail "the program ended before $what appeared"
    ((SECONDS < deadline)) || fail "$what did not appear within $within s"
    sleep 0.1
  done
}

# Waits until no top-level window matches.
expect_window_gone() {
  local pattern=$1 what=$2 within=${3:-10}
  local deadline=$((SECONDS + within))
  while xwininfo -root -tree 2>/dev/null | grep -qE "$pattern"; do
    ((SECONDS < deadline)) || fail "$what is still on the screen"
    sleep 0.1
  done
}

# Waits for the program to end; its exit status goes to exit_code.
exit_code=""
wait_for_exit() {
  local within=$1
  local deadline=$((SECONDS + within))
  while kill -0 "$intro_pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the program did not end within $within s"
    sleep 0.1
  done
  exit_code=0
  wait "$intro_pid" || exit_code=$?
  intro_pid=""
}

expect_exit_code() {
  local want=$1 within=$2
  wait_for_exit "$within"
  [ "$exit_code" -eq "$want" ] || fail "the program ended with exit code $exit_code, expected $want"
}

expect_exit_zero() {
  expect_exit_code 0 "$1"
}

# The geometry xwininfo gives a window: WIDTHxHEIGHT+X+Y.
window_geometry() {
  xwininfo -id "$1" | awk '/-geometry/{print $2}'
}

expect_geometry() {
  local window=$1 want=$2 got
  got=$(window_geometry "$window")
  [ "$got" = "$want" ] || fail "the window's geometry is $got, expected $want"
}

# Takes screenshots (of the whole screen, or of one window) until one shows
# the scene over its whole size.
expect_scene() {
  local width=$1 height=$2 window=${3:-} deadline=$((SECONDS + 60)) source=(-root)
  [ -z "$window" ] || source=(-id "$window")
  while :; do
    xwd "${source[@]}" -silent | convert xwd:- -depth 8 "rgb:$work/shot.rgb"
    "$checker" picture "$work/shot.rgb" "$width" "$height" >"$work/picture.txt" && { cat "$work/picture.txt"; return; }
    kill -0 "$intro_pid" 2>/dev/null || fail "the program ended before it drew the scene"
    ((SECONDS < deadline)) || { cat "$work/picture.txt"; fail "the screen does not show the scene"; }
    sleep 0.5
  done
}
