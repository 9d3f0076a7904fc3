#!/usr/bin/env bash
# bench.sh: builds the benchmarks in build-bench, runs them on a private Xvfb display and
# prints one table. Set from the environment: RUNS (start-ups per program, 30), MEM_RUNS
# (driven games per program, 5), IDLE_SECONDS (10), and for the turn benchmarks REPETITIONS (5)
# and MIN_TIME (0.5 s, for those without a fixed iteration count).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${RUNS:-30}
mem_runs=${MEM_RUNS:-5}
idle_seconds=${IDLE_SECONDS:-10}

bash scripts/setup.sh bench

build=$top/build-bench
cmake -S . -B "$build" -G Ninja -DVARNOK_BENCH=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel >/dev/null
game=$build/src/varnok
floor=$build/bench/bench_floor

work=$(mktemp -d)
xvfb=; pid=
cleanup() {
  for p in $pid $xvfb; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

n=90; while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
Xvfb :$n -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
export DISPLAY=:$n XDG_RUNTIME_DIR=$work/runtime USERPROFILE='C:\Users\Maryam'
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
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
  local pid=$1 seconds=$2 out=$work/strace-$pid.txt
  timeout "$seconds" strace -f -e trace=poll,ppoll -o "$out" -p "$pid" 2>/dev/null || true
  sed -nE "s/^$pid +p?poll\(\[(.*)\], [0-9]+, (-?[0-9]+|\{[^}]*\}|NULL)(, [^)]*)?(\)| <unfinished).*/\2#\1/p" "$out" |
    awk -F'#' '$1 != "0" && $1 !~ /tv_sec=0, tv_nsec=0/ && $2 !~ /POLLOUT/ { n++ } END { print n + 0 }'
}
rss_kb() { awk '/^VmRSS/ { print $2 }' /proc/"$1"/status; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# 1. Start-up: exec to the first top-level window mapped (the prompt), alternating.
echo "bench: start-up, $runs runs each" >&2
export XDG_CACHE_HOME=$work/cache-launch
"$build/bench/bench_launch" --runs "$runs" ours="$game" floor="$floor" >"$work/launch.txt"
grep -q ' وارنوک$' <(grep '^run ours' "$work/launch.txt") ||
  { echo "bench: the game's first window was not its prompt" >&2; exit 1; }
ours_start=$(awk '$1 == "median" && $2 == "ours" { print $3 }' "$work/launch.txt")
floor_start=$(awk '$1 == "median" && $2 == "floor" { print $3 }' "$work/launch.txt")
r=$(ratio "$ours_start" "$floor_start")
row "start-up to prompt, median ms" "$ours_start" "$floor_start" "$r" "<= 1.15 x floor" "$(verdict "$r" 1.15)"

# 2 and 5. Memory with the board drawn, then wake-ups while waiting, for both programs.
echo "bench: memory and idle, $mem_runs runs each" >&2
for i in $(seq "$mem_runs"); do
  export XDG_CACHE_HOME=$work/cache-$i
  "$game" 2>/dev/null & pid=$!
  wait_window "$pid" 'وارنوک'
  xdotool key ctrl+a; xdotool type Ali; xdotool key Return
  sleep 0.4; xdotool key ctrl+a; xdotool type 60; xdotool key Return
  wait_window "$pid" '^Varnok$'
  sleep 0.3
  for g in 0123456789 1234567809 2345678019 3456780129 4567801239 5678012349 6780123459 7801234569; do
    xdotool type --delay 15 "$g"; sleep 0.25
  done
  sleep 1
  records=$(grep -c . "$XDG_CACHE_HOME/varnok/score.dat" || true)
  [ "$records" = 8 ] || { echo "bench: the game holds $records rows, not 8" >&2; exit 1; }
  rss_kb "$pid" >>"$work/rss-ours.txt"
  a=$(switches "$pid"); m=$(main_switches "$pid"); sleep "$idle_seconds"
  echo "$(( $(switches "$pid") - a )) $(( $(main_switches "$pid") - m ))" >>"$work/idle-ours.txt"
  [ "$i" = 1 ] && loop_sleeps "$pid" "$idle_seconds" >"$work/sleeps-ours.txt"
  kill "$pid"; wait "$pid" 2>/dev/null || true; pid=

  "$floor" 2>/dev/null & pid=$!
  wait_window "$pid" '^Floor prompt$'
  xdotool type Ali; xdotool key Return
  wait_window "$pid" '^Floor$'
  sleep 1.3
  rss_kb "$pid" >>"$work/rss-floor.txt"
  a=$(switches "$pid"); m=$(main_switches "$pid"); sleep "$idle_seconds"
  echo "$(( $(switches "$pid") - a )) $(( $(main_switches "$pid") - m ))" >>"$work/idle-floor.txt"
  [ "$i" = 1 ] && loop_sleeps "$pid" "$idle_seconds" >"$work/sleeps-floor.txt"
  kill "$pid"; wait "$pid" 2>/dev/null || true; pid=
done
ours_rss=$(median <"$work/rss-ours.txt"); floor_rss=$(median <"$work/rss-floor.txt")
r=$(ratio "$ours_rss" "$floor_rss")
row "resident set, 8 rows drawn, median MiB" "$(awk -v k="$ours_rss" 'BEGIN { printf "%.1f", k / 1024 }')" \
  "$(awk -v k="$floor_rss" 'BEGIN { printf "%.1f", k / 1024 }')" "$r" "<= 1.2 x floor" "$(verdict "$r" 1.2)"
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
cp "$work/launch.txt" "$work/turn.csv" "$work/breakdown.csv" "$work/turn-x.csv" \
  "$work/turn-bus.csv" "$work/countdown.txt" "$build/" 2>/dev/null || true
