#!/usr/bin/env bash
# Installs from Debian's packages whatever building and packaging (and, with "test" or "bench",
# testing or benchmarking) needs and is missing; installs nothing when all is there. Says in one
# line what it installs and how much it downloads; apt's own output goes to a log that is shown
# only on failure.
set -euo pipefail

# What building, running and packaging need: ./run, then the README's package step.
packages=(
  g++ cmake ninja-build pkg-config qt6-base-dev qt6-wayland
  qt6-wayland-dev   # the library the game's Wayland plugin links (wayland/CMakeLists.txt)
  fonts-farsiweb fonts-dejavu-core
  dpkg-dev file
  libxkbcommon-dev   # Qt's Gui looks for it at every configure, and says so when it is missing
)
# What ./check needs on top.
test_packages=(
  xvfb xauth xdotool imagemagick   # real windows and screenshots
  qt6-gtk-platformtheme            # the dialogs under GNOME's platform theme (dialogbuttons_test)
  weston                           # the Wayland test's compositor
  xwayland x11-utils               # the game as an X client of it (xwininfo: where its window is)
  mutter kwin-wayland kwin-style-breeze   # GNOME's and KDE's compositors (desktop-window.sh), KDE's frames
  clang                            # the fuzzers, with the runtime of its version (below)
  desktop-file-utils appstream man-db lintian   # the packaging checks
  libgdk-pixbuf2.0-bin librsvg2-common shared-mime-info xdg-utils libglib2.0-bin   # icons as GNOME loads them
  at-spi2-core dbus-bin dbus-daemon python3-pyatspi   # what a screen reader sees
  shellcheck                       # scripts/lint-shell.sh
  python3-gi gir1.2-gtk-3.0        # a GTK entry on the bus, whose text answers the fields' are held to
)
# What scripts/bench.sh needs on top.
bench_packages=(libbenchmark-dev libx11-dev libxtst-dev libxdamage-dev xvfb xauth xdotool strace hyperfine time weston
                at-spi2-core dbus-bin dbus-daemon python3-pyatspi)
case "${1:-}" in
  test) packages+=("${test_packages[@]}") ;;
  bench) packages+=("${bench_packages[@]}") ;;
esac

installed() { dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q '^install ok installed$'; }
# libFuzzer and the sanitizer runtimes of clang come in libclang-rt-N-dev, N being the version
# that Debian's "clang" stands for (clang-14 on Debian 12, clang-19 on 13): the installed one's,
# or the one apt would install.
clang_runtime() {
  local depends
  if installed clang; then
    depends=$(dpkg-query -W -f='${Depends}' clang)
  else
    depends=$(apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: //p')
  fi
  grep -o 'clang-[0-9][0-9]*' <<<"$depends" | head -n 1 | sed 's/^clang-\(.*\)/libclang-rt-\1-dev/'
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
runtime=
if [ "${1:-}" = test ]; then
  runtime=$(clang_runtime)
  if [ -n "$runtime" ] && ! installed "$runtime"; then
    missing+=("$runtime")
  fi
fi
[ ${#missing[@]} -eq 0 ] && exit 0

# sudo keeps VAR=value arguments, where it would drop an exported DEBIAN_FRONTEND.
run_as_root=(env)
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: needs root or sudo to install: ${missing[*]}" >&2; exit 1; }
  run_as_root=(sudo)
fi
apt=("${run_as_root[@]}" DEBIAN_FRONTEND=noninteractive LC_ALL=C apt-get -y -q
     -o Dpkg::Use-Pty=0 --no-install-recommends)

log=$(mktemp "${TMPDIR:-/tmp}/varnok-setup.XXXXXX.log")
failed() {
  echo >&2
  echo "setup: $1 failed; apt's output ($log):" >&2
  cat "$log" >&2
  exit 1
}

printf 'setup: installing %s' "${missing[*]}"
"${apt[@]}" update >>"$log" 2>&1 || failed "apt-get update"
# Before the first update apt may not know clang yet.
if [ "${1:-}" = test ] && [ -z "$runtime" ]; then
  runtime=$(clang_runtime)
  [ -n "$runtime" ] || failed "finding the version of clang"
  missing+=("$runtime")
fi
# --print-uris lists only what is not in apt's cache yet: that is what will be downloaded.
count=$("${apt[@]}" -s install "${missing[@]}" 2>>"$log" | grep -c '^Inst ') \
  || failed "resolving the packages"
bytes=$("${apt[@]}" --print-uris -qq install "${missing[@]}" 2>>"$log" \
        | awk '{ sum += $3 } END { printf "%d", sum }') || failed "listing the downloads"
printf ' (%d packages with what they need, %d MB to download)...' \
  "$count" "$(( (bytes + 500000) / 1000000 ))"
"${apt[@]}" install "${missing[@]}" >>"$log" 2>&1 || failed "apt-get install"
echo ' done'
rm -f "$log"
