#!/usr/bin/env bash
# orca-speech.sh [STEP ...] -- PROGRAM [ARGS ...]: what Orca says of PROGRAM. Starts a private
# Xvfb display with its own D-Bus session and accessibility bus, Speech Dispatcher with its
# silent module, and Orca; plays the xdotool STEPs ("type Ali", "key Return", "sleep 2");
# then prints each text Orca sent to speech, from its debug log (kept as orca-debug.log in the
# current folder). Needs Debian's orca, speech-dispatcher, xvfb, xdotool, at-spi2-core and
# dbus-bin; not part of ./check.
set -uo pipefail
steps=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do steps+=("$1"); shift; done
[ "${1:-}" = "--" ] || { echo "orca-speech: missing -- PROGRAM" >&2; exit 2; }
shift
for tool in orca speech-dispatcher Xvfb xdotool dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "orca-speech: needs $tool" >&2; exit 2; }
done

# Orca starts only where no other Orca of this user runs, on any display, and its --replace
# would kill that one: another run (or a desktop's screen reader) must end first.
if pgrep -u "$(id -u)" -x orca >/dev/null; then
  echo "orca-speech: another Orca of this user is running; not touching it" >&2; exit 2
fi

log=$PWD/orca-debug.log
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done

mkdir -m 700 "$work/run" "$work/home"
export DISPLAY=:$(head -n1 "$work/display") XDG_RUNTIME_DIR=$work/run HOME=$work/home
export XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher"
# The silent module: Orca speaks to it as to a voice, and its debug log says what.
cat >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<EOF
LogDir "$work"
AddModule "dummy" "sd_dummy" ""
DefaultModule dummy
EOF
export ORCA_LOG=$log STEPS_FILE=$work/steps
printf '%s\n' "${steps[@]}" >"$STEPS_FILE"

dbus-run-session -- bash -c '
  speech-dispatcher -s -t 0 -C "$XDG_CONFIG_HOME/speech-dispatcher" >/dev/null 2>&1 & speech=$!
  gsettings set org.gnome.desktop.a11y.applications screen-reader-enabled true 2>/dev/null
  orca --debug-file "$ORCA_LOG" >/dev/null 2>&1 & orca=$!
  sleep 4
  "$@" >/dev/null 2>&1 & program=$!
  sleep 2
  while IFS= read -r step; do
    case "$step" in
      "") ;;
      sleep*) sleep "${step#sleep }" ;;
      *) window=$(xdotool search --onlyvisible --pid "$program" 2>/dev/null | tail -1)
         [ -n "$window" ] && xdotool windowfocus --sync "$window" 2>/dev/null
         xdotool $step; sleep 0.4 ;;
    esac
  done <"$STEPS_FILE"
  sleep 2
  kill $program $orca $speech 2>/dev/null
  wait $program $orca $speech 2>/dev/null
  exit 0' orca-speech "$@" 2>"$work/bus.log"

grep -a 'SPEECH OUTPUT:' "$log" | sed -E "s/^.*SPEECH OUTPUT: '(.*)' ?\[?\{.*$/\1/"
