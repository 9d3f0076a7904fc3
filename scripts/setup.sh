#!/usr/bin/env bash
# Installs from Debian's packages whatever building and packaging (and, with "test" or "bench",
# testing or benchmarking) needs and is missing; installs nothing when all is there. Says in one
# line what it installs and how much it downloads; apt's own output goes to a log that is shown
# only on failure.
set -euo pipefail

# What building, running and packaging need: ./run, then the README's package step.
packages=(
  g++ cmake ninja-build pkg-config qt6-base-dev qt6-wayland
  fonts-farsiweb fonts-dejavu-core
  dpkg-dev file
)
# What ./check needs on top.
test_packages=(
  xvfb xauth xdotool imagemagick   # real windows and screenshots
  weston                           # the Wayland test's compositor
  clang libclang-rt-14-dev         # the fuzzers
  desktop-file-utils appstream man-db lintian   # the packaging checks
  at-spi2-core dbus-bin dbus-daemon python3-pyatspi   # what a screen reader sees
)
# What scripts/bench.sh needs on top.
bench_packages=(libbenchmark-dev libx11-dev libxtst-dev libxdamage-dev xvfb xauth xdotool strace hyperfine time weston
                at-spi2-core dbus-bin dbus-daemon python3-pyatspi)
case "${1:-}" in
  test) packages+=("${test_packages[@]}") ;;
  bench) packages+=("${bench_packages[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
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
