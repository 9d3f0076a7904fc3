#!/usr/bin/env bash
# onx.sh COMMAND [ARGS...]: runs COMMAND on a private Xvfb display of its own, which ends with
# it; the status is COMMAND's.
set -euo pipefail
command -v Xvfb >/dev/null || { echo "onx: needs Xvfb (bash scripts/setup.sh test)" >&2; exit 1; }
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "onx: Xvfb did not start" >&2; exit 1; }
mkdir -m 700 "$work/run"
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
status=0
"$@" || status=$?
exit $status
