#!/usr/bin/env bash
# desktop-window.sh mutter|kwin VARNOK SHOTS: plays the real game as a native Wayland client of
# GNOME's compositor (mutter, nested) or KDE's (KWin on its X11 backend), either in a private
# Xvfb with a private D-Bus session: both prompts shown framed (a title bar of at least 20 pixels
# over what the game draws, the compositor's or the game's own) and answered, two guesses made, a
# drag that moves the window, a double-click that ends the game with status 0 and an empty
# scratch folder. Keeps screenshots of each step in SHOTS, for a person to look at.
# Exits 77, skipped, only where the compositor cannot start.
#
# It waits for states, never for a time: what the game heard from the compositor (its own
# Wayland log, WAYLAND_DEBUG) and what the screen shows (the compositor's output against its
# empty desktop). Every bound is a hang guard.
set -euo pipefail
desktop=$1
game=$(realpath "$2")
shots=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=session.sh
. "$here/session.sh"
logs=(game.out compositor.log)

for tool in Xvfb xdotool import python3 dbus-daemon; do
  command -v $tool >/dev/null || fail "needs $tool (bash scripts/setup.sh test)"
done
case $desktop in
  mutter) command -v mutter >/dev/null || skip "mutter cannot start: it is not installed (apt-get install mutter)" ;;
  kwin) command -v kwin_wayland >/dev/null || skip "KWin cannot start: it is not installed (apt-get install kwin-wayland)" ;;
  *) fail "no such desktop: $desktop (mutter or kwin)" ;;
esac
export LSAN_OPTIONS=suppressions=$here/wayland-lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0
probe() { python3 -B "$here/desktop-probe.py" "$@"; }

mkdir -p "$shots"
rm -f "$shots/$desktop"-*.png
runtime=$work/runtime cache=$work/cache
mkdir -m 700 "$runtime"
# The compositor's own settings, caches and state, none in the player's home.
mkdir -p "$work/home/.config" "$work/home/.cache" "$work/home/.local/share"
socket=varnok-$desktop
width=1280 height=900

dbus-daemon --session --nofork --address="unix:path=$work/bus" >"$work/dbus.log" 2>&1 &
pids+=("$!")
until_guard test -S "$work/bus" || fail "the private D-Bus session did not start: $(cat "$work/dbus.log")"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
start_xvfb 1400x1000
desk_env=(env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
          XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$runtime")
case $desktop in
  mutter)
    # GSettings in memory: no dconf, nothing written. The output's size is the nested backend's
    # stand-in monitor's.
    "${desk_env[@]}" GSETTINGS_BACKEND=memory MUTTER_DEBUG_DUMMY_MODE_SPECS=${width}x$height \
      mutter --nested --wayland --no-x11 --wayland-display="$socket" >"$work/compositor.log" 2>&1 &
    ;;
  kwin)
    # Debian's kwin_wayland carries a file capability, with which the kernel runs it only where
    # the capability may be granted (not in a container, nor for every user); a copy has none.
    cp /usr/bin/kwin_wayland "$work/kwin_wayland"
    "${desk_env[@]}" "$work/kwin_wayland" --x11-display "$DISPLAY" --socket "$socket" --width $width \
      --height $height --no-lockscreen >"$work/compositor.log" 2>&1 &
    ;;
esac
compositor_pid=$!
pids+=("$compositor_pid")
up() { [ -S "$runtime/$socket" ] || ! kill -0 $compositor_pid 2>/dev/null; }
until_guard up || fail "$desktop neither came up nor ended within ${guard} s"
{ [ -S "$runtime/$socket" ] && kill -0 $compositor_pid 2>/dev/null; } \
  || skip "$desktop cannot start here: $(tail -n 3 "$work/compositor.log" | tr '\n' ' ')"
# The compositor's X window, the only one of the output's size on this private display (its name
# is each release's own).
output_window() {
  output=$(xwininfo -root -children | sed -n "s/^ *\(0x[0-9a-f]*\) .* ${width}x$height+.*/\1/p" | head -n 1)
  [ -n "$output" ]
}
until_guard output_window || fail "$desktop runs, but its X11 window did not appear within ${guard} s: $(xwininfo -root -children | grep -F '"' | tr '\n' ' ')"
eval "$(xdotool getwindowgeometry --shell "$output" | sed 's/^/output_/')"

# The compositor's output as it shows now, into FILE (a binary PPM); and as NAME, a PNG in SHOTS.
screen() { timeout 30 import -window "$output" -depth 8 "ppm:$1" 2>/dev/null; }
keep() { timeout 30 import -window "$output" "png:$shots/$desktop-$1.png" 2>/dev/null; }
# The pointer rests in the output's bottom right corner, where the area below leaves it out.
park_x=$((width - 1)) park_y=$((height - 1))
park() { point_at $park_x $park_y; }
# The empty desktop: once two screenshots in a row agree, and, on mutter, once it has drawn its
# background: a loaded mutter shows its black output for a while first, and every window then
# seemed the size of the whole output.
park
screen "$work/desk.ppm"
painted() { [ "$desktop" = kwin ] || ! probe uniform "$work/desk.ppm"; }
settled() { cp "$work/desk.ppm" "$work/prev.ppm"; screen "$work/desk.ppm"; cmp -s "$work/desk.ppm" "$work/prev.ppm" && painted; }
until_guard settled || fail "$desktop's empty desktop never stood still with its background drawn"
ok "$desktop on its X11 backend in Xvfb :$n, output ${width}x$height, a private D-Bus session"

# What the screen shows of the game, "x y width height" (area), once two screenshots agree.
area=
shown() {
  local last=$area
  running
  screen "$work/now.ppm"
  area=$(probe area "$work/desk.ppm" "$work/now.ppm" $park_x $park_y) || area=
  [ -n "$area" ] && [ "$area" = "$last" ]
}
running() { kill -0 "$game_pid" 2>/dev/null || fail "the game ended early: $(tail -n 5 "$work/game.out")"; }
# The game's newest window, "count surface width height opaque_top closed title" (win), once it
# is the COUNTth, open and titled TITLE, and has the keyboard.
win=
newest() {
  running
  win=$(probe window "$work/game.out") || return 1
  local count surface closed title
  read -r count surface _ _ _ closed title <<<"$win"
  [ "$count" = "$1" ] && [ "$closed" = 0 ] && [ "$title" = "$2" ] \
    && [ "$(probe keyboard "$work/game.out")" = "$surface" ]
}
# The game's window stands still on screen, at least as large as the game made it (cw ch).
x='' y='' w='' h='' cw='' ch=''
whole() { shown && read -r x y w h <<<"$area" && [ "$w" -ge "$cw" ] && [ "$h" -ge "$ch" ]; }
# Waits for the COUNTth window of the game, titled TITLE, to show on screen, and sets x y w h to
# where it shows and bar to how far below its top the game's own drawing starts: the
# compositor's frame (its height on screen less the client's) plus the game's own (where the
# opaque part of its surface starts). The X focus goes to the output while it waits.
appear() {
  timeout 10 xdotool windowfocus --sync "$output" 2>/dev/null || true
  until_guard newest "$1" "$2" || fail "no window '$2' (the game's window $1) with the keyboard within ${guard} s: $win"
  local top
  read -r _ _ cw ch top _ <<<"$win"
  area=
  until_guard whole \
    || fail "the game's window '$2' ($cw x $ch) did not stand still on screen within ${guard} s: ${area:-nothing shown}"
  bar=$((h - ch + top))
}
framed() {
  [ "$bar" -ge 20 ] || fail "$1 has no title bar: ${h} pixels high on screen, the game's ${win}"
}

env -u DISPLAY WAYLAND_DEBUG=client QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$socket" \
  XDG_RUNTIME_DIR="$runtime" XDG_CACHE_HOME="$cache" USERPROFILE='C:\Users\Maryam' "$game" \
  >"$work/game.out" 2>&1 &
game_pid=$!
pids+=("$game_pid")
title=وارنوک
returns() { probe keys "$work/game.out" 28; }
sent=0
returned() { [ "$(returns)" -gt "$sent" ]; }
# Answers the prompt that shows now with Return, once it has reached the game.
answer() {
  sent=$(returns)
  xdotool key Return
  until_guard returned || fail "Return, answering $1, never reached the game"
}
appear 1 "$title"
framed "the name prompt"
keep 1-name-prompt
ok "the name prompt shows at ($x, $y), ${w}x$h, under a title bar of $bar pixels"
answer "the name prompt"
appear 2 "$title"
framed "the time prompt"
keep 2-time-prompt
ok "the time prompt shows at ($x, $y), ${w}x$h, under a title bar of $bar pixels"
answer "the time prompt"
appear 3 Varnok
keep 3-window
x0=$x y0=$y top0=$bar
ok "both prompts answered; the game's window shows at ($x0, $y0), ${w}x$h, under a title bar of $bar pixels"

record=$cache/varnok/score.dat
size() { stat -c %s "$record" 2>/dev/null || echo 0; }
before=0
grown() { [ "$(size)" -gt "$before" ]; }
guess() {
  before=$(size)
  xdotool type --delay 60 "$1"
  until_guard grown || fail "ten digits typed ($1), but no guess reached $record"
}
guess 1234567812
guess 8765432187
park
area=
until_guard shown || fail "the board did not stand still after two guesses"
keep 4-two-guesses
ok "two guesses made: $record written twice ($(size) bytes)"

# Dragged by a corner of the picture, off the controls, towards the roomier side.
dx=200 dy=120
[ $((x0 + w + dx)) -le $width ] || dx=-200
[ $((y0 + h + dy)) -le $height ] || dy=-120
{ [ $((x0 + dx)) -ge 0 ] && [ $((y0 + dy)) -ge 0 ] && [ $((x0 + w + dx)) -le $width ] && [ $((y0 + h + dy)) -le $height ]; } \
  || fail "no room on the output to drag the window at ($x0, $y0) by ($dx, $dy)"
point_at $((x0 + 20)) $((y0 + top0 + 20))
xdotool mousedown 1
for _ in $(seq 10); do xdotool mousemove_relative -- $((dx / 10)) $((dy / 10)); sleep 0.05; done
# The compositor moves the window from where the button went down, once the game has asked it to;
# the button stays down, the pointer nudging, until the window's picture is where it should be.
moved() {
  screen "$work/now.ppm"
  read -r x y _ <<<"$(probe area "$work/desk.ppm" "$work/now.ppm" $park_x $park_y)"
  [ "$x $y" = "$((x0 + dx)) $((y0 + dy))" ] && return
  xdotool mousemove_relative -- 1 0 mousemove_relative -- -1 0
  return 1
}
until_guard moved || true
xdotool mouseup 1
park
area=
until_guard shown || fail "the window did not stand still after the drag"
read -r x1 y1 _ <<<"$area"
[ "$x1 $y1" = "$((x0 + dx)) $((y0 + dy))" ] \
  || fail "dragged by ($dx, $dy) from ($x0, $y0), the window shows at ($x1, $y1)"
keep 5-dragged
ok "dragged by ($dx, $dy): $desktop moved the window to ($x1, $y1)"

presses() { probe presses "$work/game.out"; }
point_at $((x1 + 20)) $((y1 + top0 + 20))
double_click
[ "$status" -eq 0 ] || fail "the game ended with status $status"
left=$(ls -A "$cache/varnok")
[ -z "$left" ] || fail "the game ended but left in its scratch folder: $left"
ok "a double-click closed the game: status 0, its scratch folder empty; screenshots in $shots"
