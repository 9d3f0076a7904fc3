#!/usr/bin/env bash
# build.sh DIR [CMAKE OPTIONS...]: configures DIR once and builds what changed.
set -euo pipefail
dir=$1; shift
top=$(cd "$(dirname "$0")/.." && pwd)
# Qt's resource compiler warns at each run where the locale gives no UTF-8 character type (LANG
# unset, as on a fresh login or a service): the build runs in one.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
  export LC_ALL=C.UTF-8
fi
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$dir" -G Ninja "$@"
else
  cmake "$dir" "$@" >/dev/null
fi
cmake --build "$dir" --parallel
