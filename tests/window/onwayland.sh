#!/usr/bin/env bash
# onwayland.sh COMMAND [ARGS...]: runs COMMAND as a native Wayland client of a private Weston,
# itself nested in a private Xvfb (Weston's headless backend has no seat, which Qt 6.4 needs);
# both end with it, and the status is COMMAND's. Exits 77, skipped, only where Weston cannot start.
set -euo pipefail
for tool in Xvfb weston; do
  command -v $tool >/dev/null || { echo "SKIP: onwayland needs $tool (bash scripts/setup.sh test)"; exit 77; }
done
work=$(mktemp -d)
mkdir -m 700 "$work/run"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=("$!")
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "onwayland: Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(head -n1 "$work/display") XDG_RUNTIME_DIR=$work/run weston --backend=x11-backend.so \
  --use-pixman --width=1280 --height=900 --socket=wayland-0 --log="$work/weston.log" \
  >/dev/null 2>&1 &
weston=$!
pids+=("$weston")
for _ in $(seq 600); do
  if [ -S "$work/run/wayland-0" ] || ! kill -0 "$weston" 2>/dev/null; then break; fi
  sleep 0.05
done
if ! { [ -S "$work/run/wayland-0" ] && kill -0 "$weston" 2>/dev/null; }; then
  echo "SKIP: Weston cannot start: $(tail -n 3 "$work/weston.log" 2>/dev/null | tr '\n' ' ')"
  exit 77
fi
# For the sanitizer build: the leaks of Qt's Wayland plugin are known by the libraries on their
# stacks, which only the slow unwinder sees whole.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0
export WAYLAND_DISPLAY=wayland-0 XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=wayland
unset DISPLAY
"$@"
