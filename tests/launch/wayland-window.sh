#!/usr/bin/env bash
# wayland-window.sh VARNOK [PLUGIN]: plays the real game as a native Wayland client of a Weston compositor
# nested in a private Xvfb (Weston's headless backend has no seat, and Qt 6.4 crashes without
# one). Answers both prompts, makes a guess, drags the window (Qt hands the drag to the
# compositor's move), double-clicks it closed, and wants status 0 and no scratch file left.
# Then plays it as an X client of the same compositor's XWayland (QT_QPA_PLATFORM=xcb, as without
# Qt's Wayland plugin): the compositor ignores a shown X window that places itself, so the drag
# moves the window only because the game asks the window manager to (_NET_WM_MOVERESIZE), and
# the game sends no move of its own while that one runs.
# Exits 77, skipped, only where Weston cannot start.
#
# The prompts are drawn in shared memory and keep their title bars without Mesa's EGL or LLVM in
# the process: on Qt 6.4 through the game's own client buffer integration, PLUGIN (varnok-shm,
# given where it was built), on later Qt by Qt's own choice; Qt says nothing about it on standard
# error. A player's own QT_WAYLAND_CLIENT_BUFFER_INTEGRATION is Qt's to follow.
#
# It waits for states, never for a time: what the compositor shows (its scene graph) and what it
# sent the game (its protocol dump). Every bound is a hang guard, generous enough for the
# sanitizer build on two busy cores; a key is sent again only when the dump shows it never
# reached the game.
set -euo pipefail
game=$(realpath "$1")
plugin=${2:-}

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=session.sh
. "$here/session.sh"
logs=(game.out weston.log)

for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "FAIL: needs $tool (bash scripts/setup.sh test)" >&2; exit 1; }
done
command -v weston >/dev/null || skip "Weston cannot start: it is not installed (apt-get install weston)"
for tool in Xwayland xwininfo; do
  command -v $tool >/dev/null || { echo "FAIL: needs $tool (bash scripts/setup.sh test)" >&2; exit 1; }
done

# For the sanitizer build: leaks in Qt's Wayland plugin are not the game's, and they are known by
# the libraries on their stacks, which only the slow unwinder sees whole.
export LSAN_OPTIONS=suppressions=$here/wayland-lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0

runtime=$work/runtime
cache=$work/cache
mkdir -m 700 "$runtime"
socket=varnok-test

start_xvfb 1400x1000

# A plain desktop: no panel, no animations, no screen lock to get in the way.
cat >"$work/weston.ini" <<'EOF'
[core]
idle-time=0
[shell]
background-color=0xff204060
panel-position=none
locking=false
animation=none
startup-animation=none
close-animation=none
EOF
width=1280 height=900
XDG_RUNTIME_DIR=$runtime weston --backend=x11-backend.so --use-pixman --width=$width \
  --height=$height --socket=$socket --config="$work/weston.ini" --xwayland --debug \
  --log="$work/weston.log" >"$work/weston.out" 2>&1 &
weston_pid=$!
pids+=("$weston_pid")
weston_up() { [ -S "$runtime/$socket" ] || ! kill -0 $weston_pid 2>/dev/null; }
until_guard weston_up || fail "Weston neither came up nor ended within ${guard} s"
{ [ -S "$runtime/$socket" ] && kill -0 $weston_pid 2>/dev/null; } \
  || skip "Weston cannot start: $(cat "$work/weston.log" "$work/weston.out" 2>/dev/null | tail -n 3 | tr '\n' ' ')"
weston_window() { output=$(xdotool search --class weston | head -n 1) && [ -n "$output" ]; }
until_guard weston_window || fail "Weston runs, but its X11 window did not appear within ${guard} s"
read -r output_X output_Y output_WIDTH output_HEIGHT < <(xdotool getwindowgeometry --shell "$output" |
  awk -F= '{ v[$1] = $2 } END { print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"] }')
# XWayland's display, which Weston picks and starts XWayland on at the first X client.
xdisplay() { xw=$(sed -n 's/.*xserver listening on display \(:[0-9][0-9]*\).*/\1/p' "$work/weston.log") && [ -n "$xw" ]; }
until_guard xdisplay || fail "Weston runs, but it did not open an X display for XWayland within ${guard} s"
ok "Weston on its X11 backend in Xvfb :$n, output ${width}x$height, XWayland on $xw"

# Weston's protocol dump from here on: which surface has the keyboard, which keys reached the game.
WAYLAND_DISPLAY=$socket XDG_RUNTIME_DIR=$runtime weston-debug -o "$work/proto" proto \
  >"$work/proto.out" 2>&1 &
pids+=($!)
# The dump is on once it shows a client's requests: a listing's own.
dumping() {
  WAYLAND_DISPLAY=$socket XDG_RUNTIME_DIR=$runtime weston-debug -l >/dev/null 2>&1
  [ -s "$work/proto" ]
}
until_guard dumping || fail "Weston's protocol dump did not start: $(cat "$work/proto.out")"

# The compositor's own account of the game's windows, "surface x y x2 y2 title" a line.
windows() {
  rm -f "$work/scene"
  WAYLAND_DISPLAY=$socket XDG_RUNTIME_DIR=$runtime timeout 30 \
    weston-debug -o "$work/scene" scene-graph >/dev/null 2>&1 || true
  awk -v pid="$game_pid" -v q="'" '
    /role xdg_toplevel, PID / {
      mine = index($0, "PID " pid ",") > 0
      surface = $0; sub(/.*surface ID /, "", surface); sub(/,.*/, "", surface)
      title = $0; sub(".*top-level window " q, "", title); sub(q " of .*", "", title)
      next
    }
    mine && /position: \(/ {
      at = $0; gsub(/->/, " ", at); gsub(/[^-0-9]+/, " ", at); split(at, p, / /)
      print surface, p[2], p[3], p[4], p[5], title; mine = 0
    }' "$work/scene" 2>/dev/null
}
# The places "x y x2 y2" of the other toplevel views, such as what is left of a closed prompt.
others() {
  awk -v pid="$game_pid" '
    /role xdg_toplevel, PID / { other = index($0, "PID " pid ",") == 0; next }
    other && /position: \(/ {
      at = $0; gsub(/->/, " ", at); gsub(/[^-0-9]+/, " ", at); split(at, p, / /)
      print p[2], p[3], p[4], p[5]; other = 0
    }' "$work/scene" 2>/dev/null
}
# A point "x y" of the window's picture at X Y, off its controls and under no other view: its
# corners, 20 pixels in.
free_point() {
  local x y ax ay bx by covered
  for corner in "20 20" "645 20" "20 467" "645 467"; do
    read -r x y <<<"$corner"
    x=$(($1 + x)) y=$(($2 + y)) covered=
    while read -r ax ay bx by; do
      [ -n "$ax" ] && [ "$x" -ge "$ax" ] && [ "$x" -lt "$bx" ] && [ "$y" -ge "$ay" ] && [ "$y" -lt "$by" ] \
        && covered=1
    done < <(others)
    [ -z "$covered" ] && { echo "$x $y"; return; }
  done
  fail "every corner of the window at ($1, $2) is under another view: $(others | tr '\n' ';')"
}
# The line of a window of the game titled TITLE other than the line NOT, if one shows now.
find_window() {
  kill -0 $game_pid 2>/dev/null || fail "the game ended early: $(cat "$work/game.out")"
  windows >"$work/windows"
  awk -v t="$1" -v not="${2:-}" '$6 == t && $0 != not { print; found = 1; exit }
    END { exit !found }' "$work/windows"
}
wait_window() {
  until_guard find_window "$@" \
    || fail "no window '$1' of the game showed in the compositor within ${guard} s: $(cat "$work/windows")"
}
# How far below the top of the game's first toplevel its opaque region (what the window draws
# itself) starts, from the scene graph windows() read last: the title bar, when it has one.
title_bar() {
  awk -v pid="$game_pid" '
    /role xdg_toplevel, PID / { mine = index($0, "PID " pid ",") > 0; next }
    mine && /position: \(/ { at = $0; gsub(/->/, " ", at); gsub(/[^-0-9]+/, " ", at); split(at, p, / /); top = p[3]; next }
    mine && /opaque: \(/ { at = $0; gsub(/->/, " ", at); gsub(/[^-0-9]+/, " ", at); split(at, o, / /); print o[3] - top; exit }
    mine && /^[ \t]*View / { exit }' "$work/scene" 2>/dev/null
}
# Wants the prompt just shown framed as before: a title bar at least 20 pixels high over it.
framed() {
  local bar
  bar=$(title_bar)
  { [ -n "$bar" ] && [ "$bar" -ge 20 ]; } \
    || fail "$1: the prompt has no title bar (its opaque region starts ${bar:-nowhere} pixels below its top): $(grep -A3 "PID $game_pid," "$work/scene")"
}
# The libraries of the game's process that are Mesa's EGL, GL drivers or LLVM, one line.
mesa_mapped() {
  awk '{ print $NF }' /proc/$game_pid/maps 2>/dev/null \
    | grep -E '/(libEGL_mesa|libgallium|libLLVM)[^/]*$|_dri\.so$|/dri/' | sort -u | tr '\n' ' ' || true
}
mapped() { awk '{ print $NF }' /proc/$game_pid/maps 2>/dev/null | grep -F "/$1" >/dev/null; }
# Qt's Wayland warnings (qt.qpa.wayland) in what the game printed.
no_wayland_warning() {
  ! grep -F 'qt.qpa.wayland' "$work/game.out" \
    || fail "$1: the game printed Qt's Wayland warnings: $(grep -F 'qt.qpa.wayland' "$work/game.out" | head -n 3)"
}

# The Return presses (evdev key 28) the compositor has sent to any client, and whether the keyboard
# is on wl_surface@ID now (its last enter or leave is an enter to it). The game's surfaces keep one
# ID (a closed window's ID comes back for the next), so this says "a window of the game".
# Only what came after MARK lines, the dump's length as the game started, counts.
mark=0
dump() { tail -n +$((mark + 1)) "$work/proto"; }
returns_sent() { dump | grep -cE 'ev wl_keyboard@[0-9]+\.key\([0-9]+, [0-9]+, 28, 1\)' || true; }
keyboard_on() {
  dump | grep -E 'ev wl_keyboard@[0-9]+\.(enter|leave)\(' | tail -n 1 \
    | grep -qE "\.enter\([0-9]+, wl_surface@$1, "
}
returned_since() { [ "$(returns_sent)" -gt "$1" ]; }
# Reached the game since COUNT, or lost: the keyboard left the prompt SURFACE without it.
reached_or_lost() { returned_since "$1" || ! keyboard_on "$2"; }
press() { xdotool windowfocus --sync "$output" 2>/dev/null || true; xdotool "$@"; }
# Gives Weston's X window the X focus afresh (the root first), so that Weston, as the focus comes
# in, gives the keyboard back to its focused surface: X's focus can go astray on a busy machine.
root=$(xdotool search --maxdepth 0 "" 2>/dev/null | head -n 1)
refocus() {
  [ -z "$root" ] || xdotool windowfocus --sync "$root" 2>/dev/null || true
  xdotool windowfocus --sync "$output" 2>/dev/null || true
}
# True once the prompt SURFACE, shown as LINE, has the keyboard. Until it has, X's focus is given
# afresh every two seconds or so, to Weston's window alone and then by way of the root; and
# every ten seconds the prompt is clicked above its line edit, as a player would, which makes
# Weston give it the keyboard when a busy machine left it with none.
focus_tries=0
has_keyboard() {
  keyboard_on "$1" && return 0
  focus_tries=$((focus_tries + 1))
  if [ $((focus_tries % 100)) -eq 60 ]; then
    local x1 y1 x2 y2
    read -r _ x1 y1 x2 y2 _ <<<"$2"
    point_at $(((x1 + x2) / 2)) $((y1 + (y2 - y1) * 35 / 100))
    xdotool click 1
  elif [ $((focus_tries % 40)) -eq 20 ]; then
    xdotool windowfocus --sync "$output" 2>/dev/null || true
  elif [ $((focus_tries % 40)) -eq 0 ]; then
    refocus
  fi
  return 1
}
# Answers the prompt shown as LINE with Return once its surface has the keyboard, and waits for
# the window TITLE that follows. However slow the game, one Return that reached it is the answer;
# the key is sent again only when the compositor never passed it on (lost between xdotool, Xvfb
# and Weston), as a second one would answer the next prompt.
answer() {
  local shown=$1 next=$2 surface sent tries
  read -r surface _ <<<"$shown"
  for tries in 1 2 3; do
    # A Return that reached the game late has answered already.
    [ $tries -eq 1 ] || ! find_window "$next" "$shown" || return 0
    sent=$(returns_sent)
    xdotool windowfocus --sync "$output" 2>/dev/null || true
    keyboard_on "$surface" || refocus
    until_guard has_keyboard "$surface" "$shown" \
      || fail "the prompt (surface $surface) never had the keyboard: $(dump | grep -E '\.(enter|leave)\(' | tail -n 3)"
    xdotool key Return
    until_guard reached_or_lost "$sent" "$surface" || fail "Return neither reached the game nor was lost"
    if returned_since "$sent"; then
      wait_window "$next" "$shown"
      return
    fi
    echo "Return $tries was lost: the keyboard left the prompt before it came; sent again" >&2
  done
  fail "Return never reached the game in 3 tries: $(cat "$work/windows")"
}

title=وارنوک
# On a Wayland session with XWayland beside it, and no platform asked for, Qt picks Wayland; the
# player's own client buffer integration, Qt's EGL one, is what Qt loads, not the game's.
env -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=$socket XDG_RUNTIME_DIR="$runtime" \
  QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=wayland-egl \
  XDG_CACHE_HOME="$cache" "$game" >"$work/game.out" 2>&1 &
game_pid=$!
pids+=("$game_pid")
wait_window "$title" >/dev/null
framed "with the player's QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=wayland-egl"
! mapped libvarnok-shm.so || fail "the player asked for wayland-egl, but the game's varnok-shm is loaded"
# Qt 6.4 loads a client buffer integration for every window; later ones for GL windows only.
if [ -n "$plugin" ]; then
  { mapped libqt-plugin-wayland-egl.so && [ -n "$(mesa_mapped)" ]; } \
    || fail "the player asked for wayland-egl, but Qt's EGL integration is not loaded: $(mesa_mapped)"
  egl="Qt's EGL integration loaded ($(mesa_mapped | wc -w) Mesa and LLVM libraries)"
else
  egl="the game's plugin not built for this Qt, which loads an integration only for GL windows"
fi
# Sent while the game's main thread sleeps in poll (its loop waits), the signal is the loop's to
# answer, status 0; a loop busy for more than 1.5 s would leave it to the watchdog (128 + 15).
idle() {
  grep -q ') S ' /proc/$game_pid/task/$game_pid/stat 2>/dev/null \
    && grep -q poll /proc/$game_pid/task/$game_pid/wchan 2>/dev/null
}
until_guard idle || fail "the game's loop never waited at the name prompt: $(cat /proc/$game_pid/task/*/wchan 2>/dev/null | tr '\0' ' ')"
kill -TERM $game_pid
until_guard ended \
  || fail "SIGTERM at the name prompt: the game still runs after ${guard} s (threads: $(
    cat /proc/$game_pid/task/*/wchan 2>/dev/null | tr '\0' ' '))"
status=0
wait $game_pid || status=$?
[ $status -eq 0 ] || fail "SIGTERM at the name prompt ended the game with status $status"
no_wayland_warning "with the player's wayland-egl"
ok "with DISPLAY set as well and no platform asked for, the game opens on Wayland"
ok "with the player's QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=wayland-egl the prompt is framed, varnok-shm is not loaded, $egl"

# The game, with Wayland and nothing else to draw on.
mark=$(wc -l <"$work/proto")
env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=$socket XDG_RUNTIME_DIR="$runtime" \
  XDG_CACHE_HOME="$cache" USERPROFILE='C:\Users\Maryam' "$game" >"$work/game.out" 2>&1 &
game_pid=$!
pids+=("$game_pid")
# The surface ID of a closed prompt may come back for the next: a prompt is known by its place.
name_prompt=$(wait_window "$title")
framed "with no client buffer integration asked for"
[ -z "$(mesa_mapped)" ] || fail "the game's prompt is drawn in shared memory, but it has loaded $(mesa_mapped)"
[ -z "$plugin" ] || mapped "$(basename "$plugin")" || fail "the game did not load its own $plugin"
ok "the name prompt has its title bar ($(title_bar) pixels) with no Mesa or LLVM library loaded${plugin:+, through varnok-shm}"
time_prompt=$(answer "$name_prompt" "$title")
line=$(answer "$time_prompt" Varnok)
read -r _ x0 y0 _ <<<"$line"
ok "both prompts answered; the game window is the game's own Wayland surface, at ($x0, $y0)"

press type --delay 60 1234567812
until_guard test -f "$cache/varnok/score.dat" || fail "ten digits typed, but no guess reached $cache/varnok/score.dat"
ok "a guess: ten digits typed, score.dat written"

# Drag by a corner of the picture towards the roomier side.
dx=300 dy=200
[ $((x0 + 665 + dx)) -le $width ] || dx=-300
[ $((y0 + 487 + dy)) -le $height ] || dy=-200
point=$(free_point "$x0" "$y0")
read -r gx gy <<<"$point"
point_at "$gx" "$gy"
xdotool mousedown 1
for _ in $(seq 10); do xdotool mousemove_relative -- $((dx / 10)) $((dy / 10)); sleep 0.05; done
# The compositor moves the window from where the button went down, once the game has asked it to;
# a slow game (the sanitizer build) asks late, so the button stays down, the pointer nudging,
# until the window has arrived.
x1='' y1=''
arrived() {
  line=$(wait_window Varnok)
  read -r _ x1 y1 _ <<<"$line"
  [ "$x1 $y1" = "$((x0 + dx)) $((y0 + dy))" ] && return
  xdotool mousemove_relative -- 1 0 mousemove_relative -- -1 0
  return 1
}
until_guard arrived || true
xdotool mouseup 1
[ "$x1 $y1" = "$((x0 + dx)) $((y0 + dy))" ] \
  || fail "dragged by ($dx, $dy) from ($x0, $y0), the window is at ($x1, $y1)"
ok "dragged by ($dx, $dy): the compositor moved the window to ($x1, $y1)"

# The times (ms) of the left-button presses the compositor has sent.
presses() {
  dump | sed -nE 's/.*ev wl_pointer@[0-9]+\.button\([0-9]+, ([0-9]+), 272, 1\).*/\1/p'
}

point=$(free_point "$x1" "$y1")
read -r gx gy <<<"$point"
point_at "$gx" "$gy"
double_click
[ "$status" -eq 0 ] || fail "the game ended with status $status: $(cat "$work/game.out")"
[ ! -e "$cache/varnok/score.dat" ] || fail "the game ended but left $cache/varnok/score.dat"
no_wayland_warning "a whole game"
ok "a double-click closed the game: status 0, score.dat gone, no Wayland warning printed"

# The game again, as an X client of Weston's XWayland. The prompts and the guess are typed into
# XWayland itself (XTEST), since they are not the point; the drag and the double-click go, as a
# player's do, through the compositor's seat.
mark=$(wc -l <"$work/proto")
cache=$work/xcache
WAYLAND_DISPLAY=$socket XDG_RUNTIME_DIR="$runtime" weston-debug -o "$work/xwm" xwm-wm-x11 \
  >"$work/xwm.out" 2>&1 &
pids+=("$!")
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb DISPLAY="$xw" XDG_RUNTIME_DIR="$runtime" \
  XDG_CACHE_HOME="$cache" USERPROFILE='C:\Users\Maryam' "$game" >"$work/game.out" 2>&1 &
game_pid=$!
pids+=("$game_pid")
# The game's viewable X window titled TITLE, if one shows now (id, in decimal).
on_x() { DISPLAY=$xw xdotool "$@"; }
x_shown() {
  kill -0 $game_pid 2>/dev/null || fail "the game ended early: $(cat "$work/game.out")"
  id=$(on_x search --onlyvisible --pid $game_pid --name "^$1\$" 2>/dev/null | head -n 1) && [ -n "$id" ]
}
x_focused() { [ "$(on_x getwindowfocus 2>/dev/null)" = "$1" ]; }
x_gone() { ! on_x search --onlyvisible --pid $game_pid --name . 2>/dev/null | grep -qx "$1"; }
x_answer() {
  local id
  until_guard x_shown "$title" || fail "no prompt of the game showed on XWayland within ${guard} s"
  until_guard x_focused "$id" || fail "the prompt $id never had XWayland's focus: $(on_x getwindowfocus)"
  on_x key Return
  until_guard x_gone "$id" || fail "Return did not answer the prompt $id within ${guard} s"
}
x_answer
x_answer
until_guard x_shown Varnok || fail "the game's window did not show on XWayland within ${guard} s"
win=$id
until_guard x_focused "$win" || fail "the game's window never had XWayland's focus"
on_x type --delay 60 1234567812
until_guard test -f "$cache/varnok/score.dat" || fail "ten digits typed, but no guess reached $cache/varnok/score.dat"
# Where the compositor shows the X window titled Varnok, "x y" (its view, frame and all).
x_view() {
  windows >/dev/null
  awk '/top-level window .Varnok.( of [^,]*)?,/ && !/role xdg_toplevel/ { mine = 1; next }
    mine && /position: \(/ { at = $0; gsub(/->/, " ", at); gsub(/[^-0-9]+/, " ", at); split(at, p, / /)
      print p[2], p[3]; exit }' "$work/scene"
}
# Where the X window stands on XWayland's screen, the compositor's own coordinates: "x y".
x_place() {
  DISPLAY=$xw xwininfo -id "$win" | sed -nE 's/^ *Absolute upper-left [XY]: *(-?[0-9]+)$/\1/p' | tr '\n' ' '
}
view=$(x_view)
[ -n "$view" ] || fail "the compositor shows no X window titled Varnok: $(grep -F 'top-level' "$work/scene")"
read -r v0 w0 <<<"$view"
read -r x0 y0 <<<"$(x_place)"
ok "on XWayland ($xw): both prompts answered, a guess made; the window at ($x0, $y0), its view at ($v0, $w0)"

dx=300 dy=200
[ $((x0 + 665 + dx)) -le $width ] || dx=-300
[ $((y0 + 487 + dy)) -le $height ] || dy=-200
point_at $((x0 + 20)) $((y0 + 20))
moves=$(wc -l <"$work/xwm")
# The game busy as the button goes down, as on a slow machine (here: stopped): the press and the
# pointer's motions wait for it in XWayland, so the motions reach it after the press, before the
# window manager has taken the pointer. The game must leave them to the window manager's move.
motions() { dump | grep -cE 'ev wl_pointer@[0-9]+\.motion\(' || true; }
motions_since() { [ "$(motions)" -ge $(($1 + 10)) ]; }
before=$(motions)
kill -STOP $game_pid
xdotool mousedown 1
for _ in $(seq 10); do xdotool mousemove_relative -- $((dx / 10)) $((dy / 10)); sleep 0.05; done
until_guard motions_since "$before" || { kill -CONT $game_pid; fail "the drag's motions never reached XWayland"; }
kill -CONT $game_pid
v1='' w1=''
x_arrived() {
  read -r v1 w1 <<<"$(x_view)"
  [ "$v1 $w1" = "$((v0 + dx)) $((w0 + dy))" ] && return
  xdotool mousemove_relative -- 1 0 mousemove_relative -- -1 0
  return 1
}
until_guard x_arrived || true
xdotool mouseup 1
[ "$v1 $w1" = "$((v0 + dx)) $((w0 + dy))" ] \
  || fail "on XWayland, dragged by ($dx, $dy) from ($v0, $w0), the window is at ($v1, $w1)"
# What the window manager heard from the game's window while the button was down.
during=$(tail -n +$((moves + 1)) "$work/xwm")
grep -qE "_NET_WM_MOVERESIZE [0-9]+ [0-9]+ 8 1 0 win $win\)" <<<"$during" \
  || fail "the window moved, but the game never asked Weston's window manager to move it: $(grep -F "win $win" <<<"$during" | head -n 3)"
! grep -E "XCB_CONFIGURE_REQUEST \(window $win\)" <<<"$during" \
  || fail "while the window manager moved it, the game also moved its window itself"
ok "on XWayland, dragged by ($dx, $dy): the window manager moved the window to ($v1, $w1), asked by the game, which sent no move of its own"

# A right-button drag asks for no move: the window stays, as a left-button drag that follows
# shows, once it has moved the window by its own amount (the game handles input in order).
read -r x1 y1 <<<"$(x_place)"
point_at $((x1 + 20)) $((y1 + 20))
xdotool mousedown 3
for _ in $(seq 10); do xdotool mousemove_relative -- 4 3; sleep 0.05; done
xdotool mouseup 3
read -r x2 y2 <<<"$(x_place)"
point_at $((x2 + 20)) $((y2 + 20))
v0=$v1 w0=$w1 dx=-20 dy=-10
xdotool mousedown 1 mousemove_relative -- $dx $dy
until_guard x_arrived || true
xdotool mouseup 1
[ "$v1 $w1" = "$((v0 + dx)) $((w0 + dy))" ] \
  || fail "on XWayland, after a right-button drag by (40, 30) and a left one by ($dx, $dy) from ($v0, $w0), the window is at ($v1, $w1)"
ok "on XWayland, a right-button drag leaves the window where it is"

read -r x1 y1 <<<"$(x_place)"
point_at $((x1 + 20)) $((y1 + 20))
double_click
[ "$status" -eq 0 ] || fail "on XWayland, the game ended with status $status: $(cat "$work/game.out")"
left=$(ls -A "$cache/varnok")
[ -z "$left" ] || fail "on XWayland, the game ended but left in its scratch folder: $left"
ok "on XWayland, a double-click closed the game: status 0, its scratch folder empty"
