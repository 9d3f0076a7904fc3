#!/usr/bin/env bash
# chroot-check.sh SUITE [COMMAND...]: makes a pristine Debian SUITE tree with debootstrap
# (minbase) from this machine's mirror, copies the source into it, and runs there as root, as a
# newcomer would, first ./run (which without a display must build and end with its one line) and
# then ./check, or COMMAND instead of ./check. Every mount and folder it makes goes again when it
# ends, failed or not. Needs root.
#   FUZZ_SECONDS=N        passed on to ./check
#   CHROOT_TARBALL=FILE   unpack FILE (debootstrap --make-tarball) instead of downloading: for
#                         one's own iterations only, CI makes a fresh tree every run
#   CHROOT_KEEP=1         keep the tree (still unmounted) for a look afterwards
#   CHROOT_USER=NAME      run as the user NAME, who has sudo, instead of as root
set -euo pipefail
suite=${1:?usage: $0 SUITE [COMMAND...]}
shift
top=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "chroot-check: needs root" >&2; exit 1; }
for tool in debootstrap:debootstrap findmnt:util-linux; do
  command -v "${tool%%:*}" >/dev/null || { echo "chroot-check: needs ${tool%%:*} (apt-get install ${tool#*:})" >&2; exit 1; }
done

# The first URI of the machine's Debian sources, whose Suites are the release itself (not the
# security archive).
sources=/etc/apt/sources.list.d/debian.sources
mirror=$(awk 'BEGIN { RS = ""; FS = "\n" }
  /(^|\n)Suites:/ && !/Suites:[^\n]*-security/ {
    for (i = 1; i <= NF; i++) if ($i ~ /^URIs:/) { split($i, f, " "); print f[2]; exit } }' "$sources")
[ -n "$mirror" ] || { echo "chroot-check: no mirror in $sources" >&2; exit 1; }

area=$(mktemp -d "${TMPDIR:-/var/tmp}/varnok-$suite.XXXXXX")
root=$area/root

# Mount points under $area, deepest first.
mounts_under() {
  findmnt -rn -o TARGET | awk -v top="$area" 'index($0, top "/") == 1' | sort -r
}
cleanup() {
  local status=$? proc mount
  trap - EXIT INT TERM
  # What the run left running inside (a D-Bus daemon, an X server) would hold the mounts.
  for proc in /proc/[0-9]*; do
    if [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ]; then kill -KILL "${proc#/proc/}" 2>/dev/null || true; fi
  done
  for mount in $(mounts_under); do
    umount "$mount" 2>/dev/null || umount -l "$mount" || true
  done
  if [ -n "$(mounts_under)" ]; then
    # Never remove a tree that still has the machine's /dev or /proc in it.
    echo "chroot-check: still mounted, $area left in place: $(mounts_under | tr '\n' ' ')" >&2
    [ "$status" -ne 0 ] || status=1
  elif [ -n "${CHROOT_KEEP:-}" ]; then
    echo "chroot-check: kept $area"
  else
    rm -rf --one-file-system "$area"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

started=$SECONDS
step() { echo "== chroot-check $suite: $* ($(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s)"; }

if [ -n "${CHROOT_TARBALL:-}" ]; then
  step "unpacking $CHROOT_TARBALL"
  mkdir "$root"
  tar -xzf "$CHROOT_TARBALL" -C "$root"
else
  step "debootstrap --variant=minbase $suite from $mirror"
  debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$area/debootstrap.log" 2>&1 \
    || { tail -n 30 "$area/debootstrap.log" >&2; exit 1; }
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Nothing installed in the tree starts a service.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

mount -t proc proc "$root/proc"
mount --bind /sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mkdir -p "$root/dev/shm"
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"

# A copy of the committed tree, as a clone has it, without its history: nothing the run does
# writes into this checkout, and the build dates itself as it does from a release tarball.
mkdir -p "$root/src/varnok"
if git -C "$top" rev-parse --show-toplevel >/dev/null 2>&1; then
  git -C "$top" archive --format=tar HEAD | tar -xf - -C "$root/src/varnok"
  step "source: git archive of $(git -C "$top" rev-parse --short HEAD)"
else
  tar -C "$top" --exclude='./build*' -cf - . | tar -xf - -C "$root/src/varnok"
  step "source: a copy of $top"
fi

user=${CHROOT_USER:-}
home=/root
as=()
if [ -n "$user" ]; then
  # A newcomer's tree: sudo, and a user who may use it.
  { chroot "$root" apt-get -qq update >"$area/sudo.log" 2>&1 \
    && chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get -y -qq --no-install-recommends install sudo >>"$area/sudo.log" 2>&1; } \
    || { cat "$area/sudo.log" >&2; exit 1; }
  chroot "$root" useradd -m -s /bin/bash "$user"
  echo "$user ALL=(ALL:ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
  chmod 440 "$root/etc/sudoers.d/$user"
  echo "127.0.1.1 $(hostname)" >>"$root/etc/hosts"
  chroot "$root" chown -R "$user:$user" /src/varnok
  home=/home/$user
  as=(--userspec="$user:$user")
  step "as $user, with sudo"
fi
wrap=()
in_root() {
  "${wrap[@]}" chroot "${as[@]}" "$root" /usr/bin/env -i "HOME=$home" "USER=${user:-root}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    TERM=dumb ${FUZZ_SECONDS:+FUZZ_SECONDS=$FUZZ_SECONDS} bash -c 'cd /src/varnok && "$@"' in_root "$@"
}

in_root cat /etc/debian_version | sed "s/^/== chroot-check $suite: Debian /"
step "./run without a display"
status=0
out=$(in_root ./run 2>&1) || status=$?
last=$(tail -n 1 <<<"$out")
# Exit status 1 and the one line on standard error, after the set-up and the build.
if [ "$status" -ne 1 ] || ! grep -q '^varnok: no display' <<<"$last"; then
  echo "$out" | tail -n 40 >&2
  echo "chroot-check: ./run without a display ended with $status, last line: $last" >&2
  exit 1
fi
echo "ok: ./run builds, and without a display says: $last"

if [ $# -gt 0 ]; then
  step "$*"
  in_root "$@"
  step "done"
  exit 0
fi
step "./check"
# The set-up downloads; the tests then run in a network namespace of their own, where the
# abstract sockets of their X servers and buses cannot meet those of the machine or of another
# tree's run (a chroot shares them otherwise).
in_root bash scripts/setup.sh test
wrap=(unshare --net)
"${wrap[@]}" true 2>/dev/null || wrap=()
in_root ./check
wrap=()

# The README's other commands, as written there, in the build ./run made.
step "the README's package, install and man page commands"
# shellcheck disable=SC2016 # expanded by the shell in the chroot
in_root bash -euo pipefail -c '
  cmake --build build --target package >/dev/null
  root=; [ "$(id -u)" -eq 0 ] || root=sudo
  $root apt install -y -q ./build/varnok_*_amd64.deb >/tmp/apt-install.log 2>&1 || { cat /tmp/apt-install.log; exit 1; }
  /usr/games/varnok --version
  /usr/games/varnok --help >/dev/null
  # man in the POSIX locale, as a pristine tree has it, and in a UTF-8 one; then the Persian page.
  for locale in C C.UTF-8; do
    warnings=$(LC_ALL=$locale man --warnings 6 varnok 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "man 6 varnok in the $locale locale warns: $warnings"; exit 1; }
  done
  LC_ALL=C.UTF-8 man -L fa 6 varnok | grep -q "وارنوک" || { echo "man -L fa 6 varnok shows no Persian page"; exit 1; }
  cmake --install build --prefix ~/.local >/dev/null
  grep -qx "Exec=$HOME/.local/games/varnok" ~/.local/share/applications/io.github.varnok.Varnok.desktop
  cmake --build build --target package_source >/dev/null
  ls build/varnok-*.tar.xz >/dev/null
  echo "ok: package, apt install, --version, --help, man 6 varnok (C and UTF-8, Persian), cmake --install ~/.local, package_source"
'
step "done"
