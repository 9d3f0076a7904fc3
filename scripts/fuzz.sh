#!/usr/bin/env bash
# fuzz.sh [SECONDS] [TARGET...]: builds the libFuzzer targets with clang in build-fuzz and runs
# each for SECONDS (60 by default) on build-fuzz/corpus/TARGET, which starts as a copy of
# fuzz/corpus/TARGET and keeps what earlier runs found. Fails when any target finds a crash.
#   FUZZ_JOBS=N          N processes per target (libFuzzer -fork=N)
#   FUZZ_FLAGS="..."     more libFuzzer flags, e.g. -runs=10000000
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-fuzz
seconds=60
if [ $# -gt 0 ]; then
  seconds=$1
  shift
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_number_reading fuzz_strict_conversion fuzz_history_reader)

# -fno-sanitize-recover: undefined behaviour has to abort, or libFuzzer never sees it.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARNOK_FUZZ=ON -DBUILD_TESTING=OFF "-DCMAKE_CXX_FLAGS=$flags"
fi
cmake --build "$build" --target "${targets[@]}"

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# The history target writes a file per input: much faster on tmpfs.
if [ -z "${TMPDIR:-}" ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
fork=()
[ -n "${FUZZ_JOBS:-}" ] && fork=(-fork="$FUZZ_JOBS")
status=0
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  artifacts=$build/artifacts/$t
  log=$build/$t.log
  mkdir -p "$corpus" "$artifacts"
  cp -r "$top/fuzz/corpus/$t/." "$corpus/"
  echo "== $t: ${seconds}s"
  start=$SECONDS
  rc=0
  # shellcheck disable=SC2086 # FUZZ_FLAGS is a list of flags
  (cd "$artifacts" && "$build/fuzz/$t" "${fork[@]}" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$artifacts/" ${FUZZ_FLAGS:-} "$corpus") >"$log" 2>&1 || rc=$?
  grep -E '^#[0-9]+' "$log" | tail -n 1 || true
  grep -E '^(Done [0-9]+ runs|stat::number_of_executed_units)' "$log" || true
  echo "corpus: $(find "$corpus" -type f | wc -l) files; $((SECONDS - start))s; log: $log"
  if [ "$rc" -ne 0 ]; then
    status=1
    echo "$t FAILED (exit $rc):"
    grep -E 'broken invariant|ERROR: |SUMMARY: |runtime error|Test unit written' "$log" | head -n 20 || true
  fi
done
exit $status
