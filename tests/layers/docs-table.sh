#!/usr/bin/env bash
# docs-table.sh TOP: the layers table of docs/design.md agrees with cmake/layers.cmake
# (tests/layers/docs-table.cmake); a copy whose table disagrees is refused, naming the
# difference, and a copy whose prose alone was edited passes.
set -euo pipefail
top=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

compare() {
  cmake -DSOURCE="$top" -DDOCS="$1" -P "$top/tests/layers/docs-table.cmake" >"$work/out" 2>&1
}

compare "$top/docs/design.md" || { cat "$work/out" >&2; fail "docs/design.md disagrees"; }
echo "ok: docs/design.md's layers table agrees with cmake/layers.cmake"

# COPY's SED, and what the refusal must name.
refuses() {
  sed "$1" "$top/docs/design.md" >"$work/design.md"
  cmp -s "$work/design.md" "$top/docs/design.md" && fail "$1 changed nothing"
  if compare "$work/design.md"; then fail "a table with $1 passed"; fi
  tr -s ' \n' ' ' <"$work/out" | grep -qF "$2" || fail "a table with $1: $(cat "$work/out")"
  echo "ok: a table with $1 is refused: $2"
}
refuses 's/| game, QtWidgets, QtDBus |$/| game, QtWidgets |/' \
  'varnok_window may include "game, QtWidgets" in the table, "game, QtWidgets, QtDBus" in cmake/layers.cmake'
refuses 's/| values, history, QtCore |$/| values, history, window, QtCore |/' \
  'varnok_game may include "values, history, window, QtCore" in the table'
# shellcheck disable=SC2016 # the backticks are the table's own, not a command
refuses 's/^| `varnok_history` | `src\/history` |/| `varnok_history` | `src\/records` |/' \
  'varnok_history is in src/records in the table, src/history in cmake/layers.cmake'
# shellcheck disable=SC2016 # the same
refuses '/^| `varnok_testsupport` |/d' 'varnok_testsupport is declared but not in the table'

sed 's/the build never reads it/the build does not read it/' "$top/docs/design.md" >"$work/design.md"
cmp -s "$work/design.md" "$top/docs/design.md" && fail "the sentence is no longer there"
compare "$work/design.md" || fail "a sentence edited: $(cat "$work/out")"
echo "ok: a sentence edited outside the table passes"
