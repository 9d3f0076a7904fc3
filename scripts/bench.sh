#!/usr/bin/env bash
# bench.sh: builds the benchmarks in build-bench, runs them on a private Xvfb display with a
# D-Bus session of its own (and a Weston nested in it, for Wayland) and prints one table, the
# game against the bare Qt window of bench/floorwindow.h. Set from the environment: RUNS
# (start-ups per program and platform, 30), MEM_RUNS (driven games per program and scale, 5),
# TURN_RUNS (games whose turns are timed, those included, 21), IDLE_SECONDS (10), for the turn
# benchmarks REPETITIONS (5) and MIN_TIME (0.5 s, for those without a fixed iteration count),
# and GAME (another build of the game to measure against the same floor). About fourteen minutes;
# on a shared machine, `taskset -c LIST bash scripts/bench.sh` keeps it off busy cores.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${RUNS:-30}
mem_runs=${MEM_RUNS:-5}
turn_runs=${TURN_RUNS:-21}
idle_seconds=${IDLE_SECONDS:-10}

bash scripts/setup.sh bench

build=$top/build-bench
cmake -S . -B "$build" -G Ninja -DVARNOK_BENCH=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel >/dev/null
# GAME measures another build of the game against the same floor (say, the tree before a change).
game=${GAME:-$build/src/varnok}
floor=$build/bench/bench_floor

work=$(mktemp -d)
xvfb=; bus=; pid=; weston=
cleanup() {
  for p in $pid $weston $bus $xvfb; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

n=90; while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
Xvfb :$n -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
export DISPLAY=:$n XDG_RUNTIME_DIR=$work/runtime USERPROFILE='C:\Users\Maryam'
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Both programs on one session bus of this display's own, as on a desktop: without one, each
# start of either would pay D-Bus's autolaunch.
{ read -r DBUS_SESSION_BUS_ADDRESS; read -r bus; } \
  < <(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 2>/dev/null)
[ -n "$bus" ] || { echo "bench: dbus-daemon did not start" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

rows=()
row() { rows+=("$(printf '%s|%s|%s|%s|%s|%s' "$@")"); }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
verdict() { awk -v v="$1" -v g="$2" 'BEGIN { print (v == "" ? "?" : v <= g ? "yes" : "NO") }'; }

# Waits until a window of PID whose name matches NAME is mapped.
wait_window() {
  local pid=$1 name=$2
  for _ in $(seq 200); do
    xdotool search --onlyvisible --pid "$pid" --name "$name" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "bench: no window '$name' from $pid" >&2; return 1
}
# Sum of voluntary and involuntary context switches over the threads of PID.
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }'
}
main_switches() {
  awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }' /proc/"$1"/task/"$1"/status
}
# Times the main thread of PID went to sleep in its event loop over SECONDS: its polls that
# may block (a timeout other than 0) and wait for input, not for room to write.
loop_sleeps() {
  local pid=$1 seconds=$2
  local out=$work/strace-$pid.txt
  timeout "$seconds" strace -f -e trace=poll,ppoll -o "$out" -p "$pid" 2>/dev/null || true
  sed -nE "s/^$pid +p?poll\(\[(.*)\], [0-9]+, (-?[0-9]+|\{[^}]*\}|NULL)(, [^)]*)?(\)| <unfinished).*/\2#\1/p" "$out" |
    awk -F'#' '$1 != "0" && $1 !~ /tv_sec=0, tv_nsec=0/ && $2 !~ /POLLOUT/ { n++ } END { print n + 0 }'
}
rss_kb() { awk '/^VmRSS/ { print $2 }' /proc/"$1"/status; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# 1. Start-up: exec to the first top-level window mapped and drawn (the prompt), alternating,
# on X11 at scale 1 and 2 and on Wayland; the ratios are medians of the per-run ratios.
launch_rows() {
  local tag=$1 file=$2
  ratio_of() { awk -v m="$1" '$1 == "ratio" && $2 == "ours" { for (i = 3; i < NF; i += 2) if ($i == m) print $(i + 1) }' "$file"; }
  median_of() { awk -v p="$1" -v m="$2" '$1 == "median" && $2 == p { for (i = 3; i < NF; i += 2) if ($i == m) print $(i + 1) }' "$file"; }
  if [ "$tag" != Wayland ]; then
    r=$(ratio_of mapped)
    row "$tag, first window mapped, median ms" "$(median_of ours mapped)" "$(median_of floor mapped)" "$r" "<= 1.00 x floor" "$(verdict "$r" 1.00)"
  fi
  r=$(ratio_of painted); local goal=1.00; [ "$tag" = Wayland ] && goal=0.75
  row "$tag, first pixels drawn, median ms" "$(median_of ours painted)" "$(median_of floor painted)" "$r" "<= $goal x floor" "$(verdict "$r" $goal)"
  r=$(ratio_of rss); goal=1.10; [ "$tag" = Wayland ] && goal=0.5
  row "$tag, resident set at the prompt, median MiB" "$(awk -v k="$(median_of ours rss)" 'BEGIN { printf "%.1f", k / 1024 }')" \
    "$(awk -v k="$(median_of floor rss)" 'BEGIN { printf "%.1f", k / 1024 }')" "$r" "<= $goal x floor" "$(verdict "$r" $goal)"
}
export XDG_CACHE_HOME=$work/cache-launch
for scale in 1 2; do
  echo "bench: start-up on X11 at scale $scale, $runs runs each" >&2
  QT_SCALE_FACTOR=$scale "$build/bench/bench_launch" --runs "$runs" ours="$game" floor="$floor" >"$work/launch-x$scale.txt"
  grep -q ' وارنوک$' <(grep '^run ours' "$work/launch-x$scale.txt") ||
    { echo "bench: the game's first window was not its prompt" >&2; exit 1; }
  launch_rows "X11 x$scale" "$work/launch-x$scale.txt"
done
# Wayland: Weston on its X11 backend in this display, as tests/launch/wayland-window.sh has it;
# the first pixels are the compositor's first repaint of its output after the spawn.
if command -v weston >/dev/null; then
  echo "bench: start-up on Wayland, $runs runs each" >&2
  mkdir -m 700 "$work/wl"
  printf '[core]\nidle-time=0\n[shell]\nbackground-color=0xff204060\npanel-position=none\nlocking=false\nanimation=none\nstartup-animation=none\nclose-animation=none\n' >"$work/weston.ini"
  XDG_RUNTIME_DIR=$work/wl weston --backend=x11-backend.so --use-pixman --width=1280 --height=900 \
    --socket=bench --config="$work/weston.ini" >"$work/weston.log" 2>&1 & weston=$!
  for _ in $(seq 200); do [ -S "$work/wl/bench" ] && break; sleep 0.05; done
  sleep 0.5
  output=$(xdotool search --class weston | head -n 1)
  QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=bench XDG_RUNTIME_DIR=$work/wl \
    "$build/bench/bench_launch" --runs "$runs" --output "$output" ours="$game" floor="$floor" >"$work/launch-wayland.txt"
  kill "$weston"; wait "$weston" 2>/dev/null || true
  launch_rows Wayland "$work/launch-wayland.txt"
fi

# 2 and 5. Memory with the board drawn, at scale 1 and 2, the turn from key press to the new
# row's pixels against the floor's keystroke echo (XTest and XDamage), then wake-ups while
# waiting, for both programs, alternating.
echo "bench: memory and idle in $mem_runs rounds at scale 1 and 2, turns in $(( turn_runs > mem_runs ? turn_runs : mem_runs ))" >&2
# One round at one scale: each program driven through eight turns, timed; in the first
# MEM_RUNS rounds its resident set and (at scale 1) its wake-ups are taken too. A game has one
# first turn: the rounds after those give it, and the others, more than five samples.
round() {
  local i=$1 scale=$2 memory=$3
  export QT_SCALE_FACTOR=$scale XDG_CACHE_HOME=$work/cache-$i-$scale
  "$game" 2>/dev/null & pid=$!
  wait_window "$pid" 'وارنوک'
  xdotool key ctrl+a; xdotool type Ali; xdotool key Return
  sleep 0.4; xdotool key ctrl+a; xdotool type 60; xdotool key Return
  wait_window "$pid" '^Varnok$'
  sleep 0.3
  wid=$(xdotool search --onlyvisible --pid "$pid" --name '^Varnok$' | head -n 1)
  "$build/bench/bench_keys" "$wid" turns 8 >"$work/keys-ours-$i-$scale.txt"
  if [ "$memory" = yes ]; then
    sleep 1
    records=$(grep -c . "$XDG_CACHE_HOME/varnok/score.dat" || true)
    [ "$records" = 8 ] || { echo "bench: the game holds $records rows, not 8" >&2; exit 1; }
    rss_kb "$pid" >>"$work/rss-ours-$scale.txt"
    if [ "$scale" = 1 ]; then
      a=$(switches "$pid"); m=$(main_switches "$pid"); sleep "$idle_seconds"
      echo "$(( $(switches "$pid") - a )) $(( $(main_switches "$pid") - m ))" >>"$work/idle-ours.txt"
      [ "$i" = 1 ] && loop_sleeps "$pid" "$idle_seconds" >"$work/sleeps-ours.txt"
    fi
  fi
  # The ninth guess, which starts the board afresh with itself in the first row.
  "$build/bench/bench_keys" "$wid" turns 1 9 >>"$work/keys-ours-$i-$scale.txt"
  kill "$pid"; wait "$pid" 2>/dev/null || true; pid=

  "$floor" 2>/dev/null & pid=$!
  wait_window "$pid" '^Floor prompt$'
  xdotool type Ali; xdotool key Return
  wait_window "$pid" '^Floor$'
  sleep 0.3
  wid=$(xdotool search --onlyvisible --pid "$pid" --name '^Floor$' | head -n 1)
  "$build/bench/bench_keys" "$wid" echo 8 >"$work/keys-floor-$i-$scale.txt"
  if [ "$memory" = yes ]; then
    sleep 1
    rss_kb "$pid" >>"$work/rss-floor-$scale.txt"
    if [ "$scale" = 1 ]; then
      a=$(switches "$pid"); m=$(main_switches "$pid"); sleep "$idle_seconds"
      echo "$(( $(switches "$pid") - a )) $(( $(main_switches "$pid") - m ))" >>"$work/idle-floor.txt"
      [ "$i" = 1 ] && loop_sleeps "$pid" "$idle_seconds" >"$work/sleeps-floor.txt"
    fi
  fi
  kill "$pid"; wait "$pid" 2>/dev/null || true; pid=
  # This round's ratios: the game's against the floor's, run for run.
  if [ "$memory" = yes ]; then
    echo "$(tail -n 1 "$work/rss-ours-$scale.txt") $(tail -n 1 "$work/rss-floor-$scale.txt")" |
      awk '{ print $1 / $2 }' >>"$work/rss-ratio-$scale.txt"
  fi
  echo_ms=$(awk '{ print $3 }' "$work/keys-floor-$i-$scale.txt" | median)
  # scale, turn, to the row's pixels (ms, x echo), to the turn's last pixels (ms, x echo)
  awk -v e="$echo_ms" -v s="$scale" '{ print s, $2, $3, $3 / e, $5, $5 / e }' "$work/keys-ours-$i-$scale.txt" >>"$work/turn-ratio.txt"
  echo "$echo_ms" >>"$work/echo-$scale.txt"
}
for i in $(seq "$(( turn_runs > mem_runs ? turn_runs : mem_runs ))"); do
  for scale in 1 2; do
    round "$i" "$scale" "$([ "$i" -le "$mem_runs" ] && echo yes || echo no)"
  done
done
unset QT_SCALE_FACTOR
for scale in 1 2; do
  ours_rss=$(median <"$work/rss-ours-$scale.txt"); floor_rss=$(median <"$work/rss-floor-$scale.txt")
  r=$(median <"$work/rss-ratio-$scale.txt")
  row "X11 x$scale, resident set, 8 rows drawn, median MiB" "$(awk -v k="$ours_rss" 'BEGIN { printf "%.1f", k / 1024 }')" \
    "$(awk -v k="$floor_rss" 'BEGIN { printf "%.1f", k / 1024 }')" "$(printf %.3f "$r")" "<= 1.10 x floor" "$(verdict "$r" 1.10)"
done
for scale in 1 2; do
  e=$(median <"$work/echo-$scale.txt")
  # Turn 9 starts the board afresh: eight rows taken off and its own put in the first.
  for t in 1:"turn 1":1.3 8:"turn 8":1.3 9:"turn 9, restart":1.7; do
    n=${t%%:*}; goal=${t##*:}; name=${t#*:}; name=${name%:*}
    for what in 3:"the new row's pixels" 5:"the turn's last pixels"; do
      c=${what%%:*}
      ms=$(awk -v s="$scale" -v t="$n" -v c="$c" '$1 == s && $2 == t { print $c }' "$work/turn-ratio.txt" | median)
      r=$(awk -v s="$scale" -v t="$n" -v c="$((c + 1))" '$1 == s && $2 == t { print $c }' "$work/turn-ratio.txt" | median)
      row "X11 x$scale, $name, key to ${what#*:} vs echo, median ms" "$ms" "$e" "$(printf %.3f "$r")" "<= $goal x floor" "$(verdict "$r" "$goal")"
    done
  done
done
per_s() { awk -v s="$idle_seconds" -v c="$1" '{ print $c / s }' "$2" | median; }
ours_idle=$(per_s 1 "$work/idle-ours.txt"); floor_idle=$(per_s 1 "$work/idle-floor.txt")
ours_idle_main=$(per_s 2 "$work/idle-ours.txt"); floor_idle_main=$(per_s 2 "$work/idle-floor.txt")

# 4. Countdown, in process.
echo "bench: countdown" >&2
QT_QPA_PLATFORM=offscreen "$build/bench/bench_countdown" 10 >"$work/countdown.txt" 2>/dev/null
message=$(awk '$1 == "message" { print $4 }' "$work/countdown.txt")
worst=$(awk '$1 == "worst_step_offset" { print $2 }' "$work/countdown.txt")
drift=$(awk '$1 == "drift" { print $2 }' "$work/countdown.txt")
abs() { awk -v v="$1" 'BEGIN { print (v < 0 ? -v : v) }'; }
row "time-out message offset from 11000 ms" "$message" "-" "-" "abs <= 50 ms" "$(verdict "$(abs "$message")" 50)"
row "countdown worst step offset from k x 1000 ms" "$worst" "-" "-" "<= 50 ms" "$(verdict "$worst" 50)"
row "countdown drift, step 10 vs step 1, ms" "$drift" "-" "-" "abs <= 5 ms" "$(verdict "$(abs "$drift")" 5)"

ours_sleeps=$(awk -v s="$idle_seconds" '{ print $1 / s }' "$work/sleeps-ours.txt")
floor_sleeps=$(awk -v s="$idle_seconds" '{ print $1 / s }' "$work/sleeps-floor.txt")
row "idle: event-loop wake-ups per s (main thread)" "$ours_sleeps" "$floor_sleeps" "-" "<= 1" "$(verdict "$ours_sleeps" 1)"
row "idle: context switches per s, main thread" "$ours_idle_main" "$floor_idle_main" "-" "-" "-"
row "idle: context switches per s, all threads" "$ours_idle" "$floor_idle" "-" "-" "-"

# 3. The guess turn and its parts, in process.
echo "bench: guess turn" >&2
# Two runs, as the CSV reporter wants the same counters in every row.
turn_bench() {
  QT_QPA_PLATFORM=offscreen "$build/bench/bench_turn" --benchmark_repetitions="${REPETITIONS:-5}" \
    --benchmark_min_time="${MIN_TIME:-0.5}" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv "$@" 2>/dev/null
}
turn_bench --benchmark_filter=-Breakdown >"$work/turn.csv"
turn_bench --benchmark_filter=Breakdown >"$work/breakdown.csv"
# The median over repetitions of each run's median iteration, in ms.
turn_ms() {
  awk -F, -v name="^\"$1(/iterations:[0-9]+)?(_median)?\"$" '
    NR == 1 { for (i = 1; i <= NF; ++i) col[$i] = i; next }
    $1 ~ name { printf "%.3f", $col["\"median_ms\""] }' "${2:-$work/turn.csv}"
}
counter() {
  awk -F, -v name="^\"$1(/iterations:[0-9]+)?(_median)?\"$" -v c="$2" '
    NR == 1 { for (i = 1; i <= NF; ++i) col[$i] = i; next }
    $1 ~ name { printf "%.3f", $col["\"" c "\""] }' "$work/breakdown.csv"
}
for b in TurnEighthRow:"turn, 8th row, median ms" TurnRestart:"turn, 9th restarts board, median ms"; do
  v=$(turn_ms "BM_${b%%:*}")
  row "${b#*:}" "$v" "-" "-" "<= 0.5 ms" "$(verdict "$v" 0.5)"
done
# The repaint that follows a turn happens later in the event loop; shown, not held to the goal.
for b in TurnEighthRowPainted:"turn + repaint, 8th row, median ms" \
         TurnRestartPainted:"turn + repaint, restart, median ms"; do
  row "${b#*:}" "$(turn_ms "BM_${b%%:*}")" "-" "-" "-" "-"
done
for b in HistoryAppendRead/8:"  part: history append + read 8" HistoryRestart:"  part: history restart (append, read 9, start over, read 1)" \
         PrintTen:"  part: print 10 characters" PrintEightRows:"  part: print 8 rows (70 already there)" \
         Cls:"  part: cls" PaintAfterRow:"  part: repaint after a row" ClearBoxes:"  part: empty the ten boxes + focus" \
         FillNineBoxes:"  part: nine boxes typed" Caption:"  part: guess count caption"; do
  row "${b#*:}, median ms" "$(turn_ms "BM_${b%%:*}")" "-" "-" "-" "-"
done
# With a screen reader on. In process, offscreen: the game told that one listens, as the
# bridge tells it, so that the board's table, its news and the announcement are all made (the
# platform then drops the events); the difference to the rows above is what they cost.
for b in TurnEighthRowListened:"turn + repaint, 8th row, screen reader on" \
         TurnRestartListened:"turn + repaint, restart, screen reader on" \
         ReadBoard:"  part: a screen reader reads the whole board (80 cells)"; do
  row "${b#*:}, median ms" "$(turn_ms "BM_${b%%:*}")" "-" "-" "-" "-"
done
# The same turn on X, without and with the AT-SPI bridge and a listener on the bus that takes
# every event, as Orca does; this adds what Qt does for every control, not only the board.
echo "bench: guess turn on the accessibility bus" >&2
turn_on_x() {
  QT_QPA_PLATFORM=xcb "$build/bench/bench_turn" --benchmark_repetitions="${REPETITIONS:-5}" \
    --benchmark_report_aggregates_only=true --benchmark_format=csv \
    --benchmark_filter='^BM_TurnEighthRowPainted/' 2>/dev/null
}
export -f turn_on_x; export build
turn_on_x >"$work/turn-x.csv"
export LISTENER='import pyatspi
pyatspi.Registry.registerEventListener(lambda e: None, "object", "window", "focus")
pyatspi.Registry.start()'
bash tests/a11y/onbus.sh bash -c '/usr/bin/python3 -W ignore -c "$LISTENER" & listener=$!
  sleep 1; turn_on_x; status=$?; kill $listener; exit $status' 2>/dev/null |
  sed -n '/^name,/,$p' >"$work/turn-bus.csv"
off_x=$(turn_ms BM_TurnEighthRowPainted "$work/turn-x.csv")
on_x=$(turn_ms BM_TurnEighthRowPainted "$work/turn-bus.csv")
row "turn + repaint, 8th row, on X, no bridge, median ms" "$off_x" "-" "-" "-" "-"
row "turn + repaint, 8th row, on X, bridge and listener, median ms" "$on_x" "-" "-" "-" "-"
for b in TurnEighthRowBreakdown:"8th row" TurnRestartBreakdown:"restart"; do
  for c in print_ms cls_ms boxes_ms caption_ms rest_ms; do
    row "  in the ${b#*:} turn: ${c%_ms}, mean ms" "$(counter "BM_${b%%:*}" "$c")" "-" "-" "-" "-"
  done
done

{
  echo "| measure | ours | floor | ratio | goal | met? |"
  echo "| --- | --- | --- | --- | --- | --- |"
  for r in "${rows[@]}"; do echo "| ${r//|/ | } |"; done
} | tee "$build/bench-table.md"
cp "$work"/launch-*.txt "$work/turn-ratio.txt" "$work/turn.csv" "$work/breakdown.csv" "$work/turn-x.csv" \
  "$work/turn-bus.csv" "$work/countdown.txt" "$build/" 2>/dev/null || true
