#!/usr/bin/env bash
# Installs from Debian's packages whatever building (and, with "test", testing) needs and is
# missing; installs nothing when all is there.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-translations-l10n
          fonts-farsiweb fonts-dejavu-core)
if [ "${1:-}" = test ]; then
  packages+=(xvfb xauth xdotool imagemagick clang libclang-rt-14-dev
             desktop-file-utils appstream dpkg-dev file man-db
             at-spi2-core dbus-bin dbus-daemon python3-pyatspi)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: needs root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "setup: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
