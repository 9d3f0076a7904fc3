#!/usr/bin/env bash
# onbus.sh COMMAND [ARGS...]: runs COMMAND as a screen reader's session would have it: a private
# Xvfb display, its own D-Bus session and its own accessibility bus. All of them end with
# COMMAND, whose status is the script's.
set -euo pipefail
for tool in Xvfb dbus-run-session dbus-send /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "onbus: needs $tool (bash scripts/setup.sh test)" >&2; exit 1; }
done

work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "onbus: Xvfb did not start" >&2; exit 1; }

mkdir -m 700 "$work/run"
export DISPLAY=:$(head -n1 "$work/display") XDG_RUNTIME_DIR=$work/run
# Qt speaks on the bus only when asked to, or when a screen reader is on.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
# A desktop session starts the accessibility bus before any program; Qt looks for it only
# when it starts.
status=0
dbus-run-session -- bash -c 'dbus-send --session --print-reply --dest=org.a11y.Bus \
    /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null && exec "$@"' onbus "$@" || status=$?
exit $status
