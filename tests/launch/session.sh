# session.sh, sourced by the tests that play the real game on a compositor or on a bare X
# server: messages, hang guards, the processes started and ended, a private Xvfb, a pointer put on the compositor's
# output, and the double-click that ends the game.
# shellcheck shell=bash

ok() { echo "ok: $*"; }
# The logs (names in $work) whose ends a failure shows.
logs=(game.out)
fail() {
  echo "FAIL: $*" >&2
  for log in "${logs[@]}"; do
    # Less the lines of a Wayland log (WAYLAND_DEBUG), which the failure names where it matters.
    [ -s "$work/$log" ] && { echo "--- $log" >&2; grep -v '^\[ *[0-9.]*\] ' "$work/$log" | tail -n 60 >&2; }
  done
  exit 1
}
skip() { echo "SKIP: $*"; exit 77; }
# A hang guard, in seconds: a wait that reaches it has failed, however slow the machine.
guard=${VARNOK_HANG_GUARD:-90}
# Runs COMMAND every tenth of a second until it succeeds (0) or the guard has passed (1).
until_guard() {
  local end=$((SECONDS + guard))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

work=$(mktemp -d)
pids=()
# A process of ours that ended freed its number, which another program may have by now (the
# system has only 32768 of them): only a process whose parent is this script is killed.
ours() { [ "$(sed 's/^.*) [A-Za-z] \([0-9]*\) .*$/\1/' "/proc/$1/stat" 2>/dev/null)" = "$$" ]; }
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    # A game stopped for a drag is resumed, or it would never end.
    ! ours "${pids[i]}" || { kill "${pids[i]}" && kill -CONT "${pids[i]}"; } 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private X display of WIDTHxHEIGHT for the compositor's window, the only thing the player's
# input goes to; Xvfb picks a free number itself. Sets DISPLAY.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  until_guard test -s "$work/display" || true
  n=$(cat "$work/display")
  [ -n "$n" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=:$n
}

# Puts the pointer at X Y of the compositor's output, the X window $output at output_X,
# output_Y. A nested compositor follows the X pointer by its motions and takes its place only as
# it enters its window: so it leaves first.
point_at() {
  : "${output_X:?}" "${output_Y:?}" "${output_WIDTH:?}" "${output_HEIGHT:?}"
  xdotool mousemove $((output_X + output_WIDTH + 20)) $((output_Y + output_HEIGHT + 20))
  sleep 0.1
  xdotool mousemove $((output_X + $1)) $((output_Y + $2))
  sleep 0.1
}

# Double-clicks where the pointer is and sets status to the game's ($game_pid), once it has
# ended. A double-click is two presses within Qt's interval (400 ms) by the compositor's clock,
# as `presses` (the caller's) lists them, one time (ms) a line; the clicks are sent again only
# when a starved X server or compositor stamped them further apart.
ended() { ! kill -0 "${game_pid:?}" 2>/dev/null; }
pressed_since() { [ "$(presses | wc -l)" -ge $(($1 + 2)) ]; }
double_click() {
  local before t1 t2
  status=
  for _ in 1 2 3; do
    before=$(presses | wc -l)
    xdotool click --repeat 2 --delay 80 1
    until_guard pressed_since "$before" \
      || fail "the double-click never reached the game: $(presses | tail -n 4 | tr '\n' ' ')"
    read -r t1 t2 <<<"$(presses | tail -n 2 | tr '\n' ' ')"
    if [ $((t2 - t1)) -lt 400 ]; then
      until_guard ended && { status=0; wait "$game_pid" || status=$?; }
      break
    fi
    echo "the clicks came $((t2 - t1)) ms apart, no double-click; sent again" >&2
    ended && { status=0; wait "$game_pid" || status=$?; break; }
  done
  [ -n "$status" ] || fail "a double-click on the moved window did not close the game"
}
