#!/usr/bin/env bash
# x11-window.sh VARNOK: plays the real game on a private Xvfb with no window manager, where no one
# serves the window system's move (Qt's startSystemMove says no): answers both prompts, makes a
# guess, drags the window with the left button, which then follows the pointer itself, and
# double-clicks it closed; wants status 0 and an empty scratch folder. A right-button drag and a
# drag with both buttons down leave the window where it is.
#
# It waits for states (the X server's windows, focus and places), never for a time; every bound
# is a hang guard, generous enough for the sanitizer build on two busy cores.
set -euo pipefail
game=$(realpath "$1")

for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "FAIL: needs $tool (bash scripts/setup.sh test)" >&2; exit 1; }
done
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=session.sh
. "$here/session.sh"
export LSAN_OPTIONS=suppressions=$here/../window/x-lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
mkdir -m 700 "$work/runtime"
cache=$work/cache

start_xvfb 1280x1024
unset WAYLAND_DISPLAY
ok "a bare Xvfb :$n, no window manager"

# The game's viewable window titled TITLE, if one shows now.
window_of() { xdotool search --onlyvisible --pid "$game_pid" --name "^$1\$" 2>/dev/null | head -n 1; }
running() { kill -0 "$game_pid" 2>/dev/null || fail "the game ended early: $(cat "$work/game.out")"; }
shown() { running; id=$(window_of "$1") && [ -n "$id" ]; }
focused() { running; [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
gone() { running; ! xdotool search --onlyvisible --pid "$game_pid" --name '.' 2>/dev/null | grep -qx "$1"; }
# Answers the prompt shown now with Return, once it has the keyboard.
answer() {
  local id
  until_guard shown وارنوک || fail "no prompt of the game showed within ${guard} s"
  until_guard focused "$id" || fail "the prompt $id never had the focus: $(xdotool getwindowfocus)"
  xdotool key Return
  until_guard gone "$id" || fail "Return did not answer the prompt $id within ${guard} s"
}
place() { eval "$(xdotool getwindowgeometry --shell "$1")"; echo "$X $Y"; }

env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" XDG_CACHE_HOME="$cache" \
  USERPROFILE='C:\Users\Maryam' "$game" >"$work/game.out" 2>&1 &
game_pid=$!
pids+=("$game_pid")
answer
answer
until_guard shown Varnok || fail "the game's window did not show within ${guard} s"
win=$id
until_guard focused "$win" || fail "the game's window never had the focus"
read -r x0 y0 <<<"$(place "$win")"
ok "both prompts answered; the game's window at ($x0, $y0)"
xdotool type --delay 60 1234567812
until_guard test -f "$cache/varnok/score.dat" || fail "ten digits typed, but no guess reached score.dat"
ok "a guess: ten digits typed, score.dat written"

# Drags from a corner of the picture, off the controls, by (DX, DY) with BUTTONS held (the first
# goes down first).
drag() {
  local dx=$1 dy=$2 b x y
  shift 2
  read -r x y <<<"$(place "$win")"
  xdotool mousemove $((x + 20)) $((y + 20))
  for b in "$@"; do xdotool mousedown "$b"; done
  for _ in $(seq 10); do xdotool mousemove_relative -- $((dx / 10)) $((dy / 10)); done
  for b in "$@"; do xdotool mouseup "$b"; done
}
# True once the window stands at X Y (x1 y1: where it is).
arrived() { read -r x1 y1 <<<"$(place "$win")"; [ "$x1 $y1" = "$1 $2" ]; }

dx=300 dy=200
[ $((x0 + 665 + dx)) -le 1280 ] || dx=-300
[ $((y0 + 487 + dy)) -le 1024 ] || dy=-200
drag $dx $dy 1
x1='' y1=''
until_guard arrived $((x0 + dx)) $((y0 + dy)) \
  || fail "dragged by ($dx, $dy) from ($x0, $y0), the window is at ($x1, $y1)"
ok "dragged by ($dx, $dy) with the left button: the window moved itself to ($x1, $y1)"

# A drag that must not move it is known by a left-button drag that follows: the game handles
# input in order, so when that one has moved the window, the one before it has been handled.
for buttons in "3" "1 3" "3 1"; do
  read -r bx by <<<"$(place "$win")"
  # shellcheck disable=SC2086 # the buttons are words
  drag 40 30 $buttons
  drag 10 10 1
  until_guard arrived $((bx + 10)) $((by + 10)) \
    || fail "after a drag with buttons ($buttons) by (40, 30) and a left one by (10, 10) from ($bx, $by), the window is at ($x1, $y1)"
done
ok "a drag with the right button, or with both, leaves the window where it is"

read -r x y <<<"$(place "$win")"
xdotool mousemove $((x + 20)) $((y + 20))
xdotool click --repeat 2 --delay 80 1
until_guard ended || fail "a double-click did not close the game within ${guard} s"
status=0
wait "$game_pid" || status=$?
[ $status -eq 0 ] || fail "the game ended with status $status: $(cat "$work/game.out")"
left=$(ls -A "$cache/varnok")
[ -z "$left" ] || fail "the game ended but left in its scratch folder: $left"
ok "a double-click closed the game: status 0, its scratch folder empty"
