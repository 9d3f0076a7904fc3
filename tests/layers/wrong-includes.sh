#!/usr/bin/env bash
# wrong-includes.sh TOP LAYERS: each library's include root in the build (LAYERS, one folder a
# library) holds its own folder alone, and the include check of the build
# (cmake/check-includes.cmake) passes the tree as it is and refuses each kind of wrong include,
# put into a copy of src/ one at a time, and what a changed declaration (cmake/layers.cmake) no
# longer allows.
set -euo pipefail
top=$(realpath "$1")
layers=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

check() {
  cmake -DSOURCE="$work/tree" -DSTAMP="$work/stamp" -P "$top/cmake/check-includes.cmake" \
    >"$work/out" 2>&1
}

fresh() {
  rm -rf "$work/tree" "$work/stamp"
  mkdir -p "$work/tree/cmake"
  cp -r "$top/src" "$work/tree/src"
  cp "$top/cmake/layers.cmake" "$work/tree/cmake/layers.cmake"
}

for layer in values history game window; do
  [ "$(ls "$layers/$layer")" = "$layer" ] || fail "the root of $layer holds $(ls "$layers/$layer")"
  files=("$top/src/$layer"/*)
  [ -f "$layers/$layer/$layer/${files[0]##*/}" ] \
    || fail "the root of $layer does not reach src/$layer"
done
echo "ok: each library's include root holds its own folder alone"

fresh
check || fail "the tree as it is: $(cat "$work/out")"
[ -f "$work/stamp" ] || fail "a passing check left no stamp"
echo "ok: the tree as it is passes"

# FILE, the line put in after its first, and what the check must say.
refuses() {
  fresh
  sed -i "1a $2" "$work/tree/src/$1"
  if check; then fail "$1 with $2 passed"; fi
  grep -qF "src/$1: $3" "$work/out" || fail "$1 with $2: $(cat "$work/out")"
  [ ! -f "$work/stamp" ] || fail "$1 with $2 left a stamp"
  echo "ok: $1 with $2 is refused"
}
refuses values/value.cpp '#include "window/design.h"' '"window/design.h": values may include only values'
refuses history/historyfile.cpp '#include "game/screen.h"' '"game/screen.h": history may include only history'
refuses game/game.cpp '#include "window/board.h"' '"window/board.h": game may include only game'
refuses values/value.cpp '#include "../window/design.h"' '"../window/design.h": name the header from src/'
refuses window/board.cpp '#include "window/form1.h"' '"window/form1.h": a room of the window may not include the window'
refuses game/surroundings.cpp '#include <QtWidgets/QWidget>' '<QtWidgets/QWidget>: game may use QtCore only'
refuses values/value.cpp '#include <QtGui/QColor>' '<QtGui/QColor>: values may use QtCore only'
refuses window/board.cpp '#include <QtTest/QTest>' '<QtTest/QTest>: window may use QtCore, QtWidgets, QtGui, QtDBus only'

# A layer may include what those it uses may include.
fresh
sed -i '1a #include "values/value.h"' "$work/tree/src/window/board.cpp"
check || fail "window including values: $(cat "$work/out")"
echo "ok: the window may include values, through the game"

fresh
sed -i '1a #include <QtDBus/QDBusMessage>\n#include <QtGui/QColor>' "$work/tree/src/window/buses.cpp"
check || fail "window including QtDBus and QtGui: $(cat "$work/out")"
echo "ok: the window may use QtDBus, and QtGui under QtWidgets"

# The check follows the declaration: a game that may no longer include history is refused.
fresh
sed -i 's/^set(varnok_layer_game_uses values history QtCore)$/set(varnok_layer_game_uses values QtCore)/' \
  "$work/tree/cmake/layers.cmake"
grep -qx 'set(varnok_layer_game_uses values QtCore)' "$work/tree/cmake/layers.cmake" \
  || fail "cmake/layers.cmake declares the game's uses otherwise"
if check; then fail "a game declared without history passed"; fi
grep -qF 'src/game/game.h: "history/historyfile.h": game may include only game, values' "$work/out" \
  || fail "a game declared without history: $(cat "$work/out")"
echo "ok: a game declared without history may not include it"
