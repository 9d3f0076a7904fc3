#!/usr/bin/env bash
# orca-speech.sh [STEP ...] -- PROGRAM [ARGS ...]: what Orca says of PROGRAM. Starts a private
# Xvfb display with its own D-Bus session and accessibility bus, Speech Dispatcher with its
# silent module, and Orca; plays the xdotool STEPs ("type Ali", "key Return", "sleep 2"; "text
# STRING" puts STRING into PROGRAM's focused field over the accessibility bus, as xdotool types
# no joiner); then prints each text Orca sent to speech, from its debug log (kept as
# orca-debug.log in the current folder). Hold a modifier across steps ("keydown Control_L"
# "key Left" "keyup Control_L"): with "key ctrl+Left" Orca may see the key after the Control
# key's release and take it for a plain Left. Every other Orca, the developer's own screen reader too, is left alone:
# `orca --replace` kills each Orca of the user, and a plain `orca` gives way to any, both by
# looking for processes named orca; this Orca is started from Orca's own Python modules, as
# /usr/bin/orca would start it but without that step, and is named python3, so neither finds it.
# Needs Debian's orca, speech-dispatcher, xvfb, xdotool, at-spi2-core and dbus-daemon; not
# part of ./check.
set -uo pipefail
steps=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do steps+=("$1"); shift; done
[ "${1:-}" = "--" ] || { echo "orca-speech: missing -- PROGRAM" >&2; exit 2; }
shift
for tool in orca speech-dispatcher Xvfb xdotool dbus-daemon /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "orca-speech: needs $tool" >&2; exit 2; }
done

log=$PWD/orca-debug.log
work=$(mktemp -d)
xvfb=; bus=; speech=; orca=; program=
cleanup() {
  for p in $program $orca $speech $bus $xvfb; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "orca-speech: Xvfb did not start" >&2; exit 1; }

mkdir -m 700 "$work/run" "$work/home"
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY XDG_RUNTIME_DIR=$work/run HOME=$work/home
export XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher"
# The silent module: Orca speaks to it as to a voice, and its debug log says what.
cat >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<EOF
LogDir "$work"
AddModule "dummy" "sd_dummy" ""
DefaultModule dummy
EOF

# A session bus of this display's own; the accessibility bus and the registry start on it
# when Orca first asks, and end with it.
{ read -r DBUS_SESSION_BUS_ADDRESS; read -r bus; } \
  < <(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 2>"$work/bus.log")
[ -n "$bus" ] || { echo "orca-speech: dbus-daemon did not start" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS

speech-dispatcher -s -t 0 -C "$XDG_CONFIG_HOME/speech-dispatcher" >/dev/null 2>&1 & speech=$!
gsettings set org.gnome.desktop.a11y.applications screen-reader-enabled true 2>/dev/null
cat >"$work/start-orca.py" <<'EOF'
import sys
from orca import debug
debug.debugLevel = debug.LEVEL_ALL
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(sys.argv[1], "w")
from orca import orca
manager = orca.getSettingsManager()
manager.activate(None, {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
EOF
# Debian's Python, which has Orca's modules.
/usr/bin/python3 "$work/start-orca.py" "$log" >/dev/null 2>>"$work/bus.log" & orca=$!
sleep 4
"$@" >/dev/null 2>&1 & program=$!
sleep 2
for step in "${steps[@]}"; do
  read -ra words <<<"$step"
  case "$step" in
    "") ;;
    sleep*) sleep "${step#sleep }" ;;
    text\ *) /usr/bin/python3 - "$program" "${step#text }" <<'PY'
import sys, pyatspi
def focused(obj, depth=0):
    if obj.getState().contains(pyatspi.STATE_FOCUSED):
        return obj
    for i in range(obj.childCount if depth < 12 else 0):
        child = obj.getChildAtIndex(i)
        found = child is not None and focused(child, depth + 1)
        if found:
            return found
    return None
desktop = pyatspi.Registry.getDesktop(0)
apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
app = next(a for a in apps if a is not None and a.get_process_id() == int(sys.argv[1]))
focused(app).queryEditableText().setTextContents(sys.argv[2])
PY
       sleep 0.4 ;;
    *) window=$(xdotool search --onlyvisible --pid "$program" 2>/dev/null | tail -1)
       [ -n "$window" ] && xdotool windowfocus --sync "$window" 2>/dev/null
       xdotool "${words[@]}"; sleep 0.4 ;;
  esac
done
sleep 2
cleanup; trap - EXIT

grep -a 'SPEECH OUTPUT:' "$log" | sed -E "s/^.*SPEECH OUTPUT: '(.*)' ?\[?\{.*$/\1/"
