#!/usr/bin/env bash
# onbus.sh COMMAND [ARGS...]: runs COMMAND as a screen reader's session would have it: a private
# Xvfb display (tests/window/onx.sh), its own D-Bus session and its own accessibility bus. All of
# them end with COMMAND, whose status is the script's.
set -euo pipefail
for tool in dbus-run-session dbus-send /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "onbus: needs $tool (bash scripts/setup.sh test)" >&2; exit 1; }
done

# Qt speaks on the bus only when asked to, or when a screen reader is on.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
# A desktop session starts the accessibility bus before any program; Qt looks for it only
# when it starts.
exec bash "$(dirname "$0")/../window/onx.sh" dbus-run-session -- bash -c 'dbus-send --session \
    --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null \
    && exec "$@"' onbus "$@"
