#!/usr/bin/env bash
# Rebuilds assets/background.jpg (1x) and assets/background@2x.jpg (2x) from make-background.cpp.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! pkg-config --exists Qt6Gui; then
    echo "make-background.sh: pkg-config cannot find Qt6Gui (install qt6-base-dev)" >&2
    exit 1
fi

# Qt is built with reduced relocations, so the program must be position independent.
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -fPIC -Wall -Wextra -o "$work/make-background" "$here/make-background.cpp" \
    $(pkg-config --cflags --libs Qt6Gui)

for scale in 1 2; do
    out="$here/background.jpg"
    [ "$scale" -eq 1 ] || out="$here/background@${scale}x.jpg"
    QT_QPA_PLATFORM=offscreen "$work/make-background" "$out" "$scale"
    echo "wrote $out ($(stat -c %s "$out") bytes)"
done
