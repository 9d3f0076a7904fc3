#!/usr/bin/env bash
# ongnome.sh COMMAND [ARGS...]: runs COMMAND as onx.sh does, under GNOME's platform theme (Qt's
# GTK 3 theme, Debian's qt6-gtk-platformtheme), which GNOME's desktop would choose.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export XDG_CURRENT_DESKTOP=GNOME QT_QPA_PLATFORMTHEME=gtk3
# For the sanitizer build: what GTK keeps from its start-up is known by the libraries on its
# stacks, which only the slow unwinder sees whole.
export LSAN_OPTIONS=suppressions=$here/gnome-lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0
exec bash "$here/onx.sh" "$@"
