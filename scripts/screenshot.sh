#!/usr/bin/env bash
# screenshot.sh BINARY OUT.png [SCALE]: plays a few guesses on a private Xvfb display and saves
# the game window. Needs xvfb, xdotool and imagemagick.
set -euo pipefail
binary=$(realpath "$1"); out=$2; scale=${3:-1}
work=$(mktemp -d); trap 'kill $game 2>/dev/null; wait $game 2>/dev/null; kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
n=90; while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
Xvfb :$n -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
export DISPLAY=:$n XDG_CACHE_HOME=$work USERPROFILE='C:\Users\Maryam' QT_SCALE_FACTOR=$scale
"$binary" & game=$!
sleep 1.5
xdotool key Return; sleep 0.6
xdotool key ctrl+a; xdotool type 120; xdotool key Return; sleep 1
for guess in 1234567812 0000000000 3141592653 8765432108; do
  xdotool type --delay 40 "$guess"; sleep 0.3
done
sleep 3.2
window=$(xdotool search --onlyvisible --name '^Varnok$' | tail -1)
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"
echo "saved $out (${WIDTH}x${HEIGHT})"
