#!/usr/bin/env bash
# check-packaging.sh BUILD_DIR: checks the desktop files, the installed tree, the .deb made from
# an already-built BUILD_DIR (with lintian), and the release tarball, from which a second build in
# another folder has to give a byte-identical .deb. One line per check; stops at the first failure.
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1/CMakeCache.txt" ]; then
  echo "usage: $0 BUILD_DIR (a configured and built build folder)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
pkg=$top/packaging
id=io.github.varnok.Varnok
sizes=(16 24 32 48 64 128 256)

ok() { echo "ok: $*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in desktop-file-validate:desktop-file-utils appstreamcli:appstream dpkg-deb:dpkg \
            dpkg-shlibdeps:dpkg-dev dpkg-buildflags:dpkg-dev cpack:cmake man:man-db \
            lintian:lintian file:file ninja:ninja-build gdk-pixbuf-thumbnailer:libgdk-pixbuf2.0-bin \
            xdg-mime:xdg-utils gio:libglib2.0-bin update-mime-database:shared-mime-info; do
  command -v "${tool%%:*}" >/dev/null || fail "needs ${tool%%:*} (apt-get install ${tool#*:})"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The value of KEY in the [Desktop Entry] group of FILE.
desktop_key() {
  awk -F= -v key="$2" '/^\[/ { in_entry = ($0 == "[Desktop Entry]") }
    in_entry && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$1"
}

# Width and height of a PNG, read from its IHDR chunk.
png_size() {
  local bytes
  read -r -a bytes < <(od -An -tu1 -j16 -N8 "$1")
  [ ${#bytes[@]} -eq 8 ] || return 1
  echo "$(( (bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3] ))x$(( (bytes[4] << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7] ))"
}

# The text of the first ELEMENT of the metainfo without an xml:lang.
metainfo_text() {
  sed -n "s|^ *<$1>\(.*\)</$1>\$|\1|p" "$metainfo" | head -n 1
}

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || fail "no CPACK_PACKAGE_VERSION in $build/CPackConfig.cmake"
arch=$(dpkg --print-architecture)

desktop=$pkg/$id.desktop
metainfo=$pkg/$id.metainfo.xml

# The version is written once, in CMakeLists.txt; the man page, the metainfo and the changelog
# have to follow it.
changelog_line=$(head -n 1 "$pkg/changelog")
[ "$changelog_line" = "varnok ($version) unstable; urgency=medium" ] \
  || fail "changelog starts '$changelog_line', not the project version $version"
changelog_date=$(sed -n 's/^ -- .*>  \(.*\)$/\1/p' "$pkg/changelog" | head -n 1)
changelog_day=$(date -u -d "$changelog_date" +%F) || fail "changelog date '$changelog_date' does not parse"
release=$(grep -o '<release [^>]*>' "$metainfo" | head -n 1)
[ "$release" = "<release version=\"$version\" date=\"$changelog_day\">" ] \
  || fail "metainfo's latest release is '$release', not $version of $changelog_day as in the changelog"
for page in varnok.6 fa/varnok.6; do
  man_title=$(grep '^\.TH ' "$pkg/$page")
  [ "$man_title" = ".TH VARNOK 6 $changelog_day \"Varnok $version\" \"Games\"" ] \
    || fail "man page $page title '$man_title' does not name version $version of $changelog_day"
done
ok "version $version of $changelog_day: changelog, metainfo release and both man pages agree"

out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate $desktop: $out"
[ -z "$out" ] || fail "desktop-file-validate $desktop warns: $out"
ok "desktop entry validates"

icon_key=$(desktop_key "$desktop" Icon)
[ "$icon_key" = "$id" ] || fail "desktop entry Icon=$icon_key, the icons are installed as $id"
[ -n "$(desktop_key "$desktop" 'Name[fa]')" ] || fail "desktop entry has no Name[fa]"
ok "desktop entry names icon $icon_key and has a Persian name"

out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate $metainfo: $out"
ok "metainfo validates"

grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
  || fail "metainfo launchable is not $id.desktop"
summary=$(metainfo_text summary)
{ [ -n "$summary" ] && [ ${#summary} -le 35 ]; } || fail "metainfo summary '$summary' is not 1 to 35 characters"
for scheme in light dark; do
  grep -Eq "<color type=\"primary\" scheme_preference=\"$scheme\">#[0-9a-f]{6}</color>" "$metainfo" \
    || fail "metainfo has no primary $scheme branding colour"
done
grep -q '<p xml:lang="fa">' "$metainfo" || fail "metainfo has no Persian description"
grep -q '<caption>' "$metainfo" || fail "metainfo screenshot has no caption"
ok "metainfo: launches $id.desktop; summary of ${#summary} characters; light and dark colours; Persian description; captioned screenshot"

# The package's hardening is Debian's: every flag dpkg-buildflags gives with hardening=+all is on
# the program's compile and link lines (the optimisation, debug and path flags have their own).
commands=$(ninja -C "$build" -t commands src/varnok) || fail "ninja -t commands in $build"
for kind in CPPFLAGS CXXFLAGS LDFLAGS; do
  for flag in $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get $kind); do
    case $flag in -g|-O2|-ffile-prefix-map=*) continue ;; esac
    grep -qF -- " $flag " <<<"$commands" || fail "the program is built without $flag (dpkg-buildflags $kind)"
  done
done
ok "the program is built with every hardening flag of dpkg-buildflags"

root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 \
  || fail "cmake --install $build --prefix /usr: $(cat "$work/install.log")"
ok "cmake --install into a DESTDIR"

usr=$root/usr
[ -x "$usr/games/varnok" ] || fail "installed tree has no executable usr/games/varnok"
[ ! -e "$usr/bin" ] || fail "installed tree has a usr/bin: $(ls "$usr/bin")"
installed_desktop=$usr/share/applications/$id.desktop
[ -f "$installed_desktop" ] || fail "installed tree has no share/applications/$id.desktop"
{ out=$(desktop-file-validate "$installed_desktop" 2>&1) && [ -z "$out" ]; } \
  || fail "installed desktop entry does not validate: $out"
exec_key=$(desktop_key "$installed_desktop" Exec)
[ "$exec_key" = /usr/games/varnok ] || fail "installed desktop entry runs '$exec_key', not /usr/games/varnok"
[ -f "$usr/share/metainfo/$id.metainfo.xml" ] || fail "installed tree has no share/metainfo/$id.metainfo.xml"
ok "installed tree has games/varnok, no bin/, a desktop entry running $exec_key, and the metainfo"

# A prefix with a space gets a quoted Exec that still validates.
spaced="$work/home dir/.local"
cmake --install "$build" --prefix "$spaced" >"$work/install-spaced.log" 2>&1 \
  || fail "cmake --install --prefix '$spaced': $(cat "$work/install-spaced.log")"
spaced_exec=$(desktop_key "$spaced/share/applications/$id.desktop" Exec)
[ "$spaced_exec" = "\"$spaced/games/varnok\"" ] || fail "a prefix with a space gives Exec=$spaced_exec"
{ out=$(desktop-file-validate "$spaced/share/applications/$id.desktop" 2>&1) && [ -z "$out" ]; } \
  || fail "the desktop entry installed under '$spaced' does not validate: $out"
ok "an install under a prefix with a space runs $spaced_exec"

[ -f "$usr/share/icons/hicolor/scalable/apps/$icon_key.svg" ] \
  || fail "installed tree has no scalable SVG icon $icon_key.svg"
for size in "${sizes[@]}"; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/$icon_key.png
  [ -f "$png" ] || fail "installed tree has no ${size}x${size} icon"
  got=$(png_size "$png") || fail "${size}x${size} icon is not a PNG"
  [ "$got" = "${size}x${size}" ] || fail "${size}x${size} icon is really $got"
done
ok "installed icons: scalable SVG and PNGs ${sizes[*]}, each its labelled size"

# Every installed icon as GNOME takes it. gdk-pixbuf picks its loader by the type that
# shared-mime-info finds in the first bytes alone, where an SVG is one only with <svg in the first
# 256 bytes; so the type is asked both by the name (xdg-mime as on GNOME, which asks gio) and of a
# copy without the name's extension.
icon_count=0
while IFS= read -r -d '' icon; do
  case $icon in
    *.svg) type=image/svg+xml ;;
    *.png) type=image/png ;;
    *) fail "installed icon ${icon#"$usr/"} is neither an SVG nor a PNG" ;;
  esac
  got=$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$icon" 2>&1) || true
  [ "$got" = "$type" ] || fail "xdg-mime takes the icon ${icon#"$usr/"} for '$got', not $type"
  cp "$icon" "$work/icon-bytes"
  got=$(gio info -a standard::content-type "$work/icon-bytes" 2>&1 | sed -n 's/^ *standard::content-type: //p')
  [ "$got" = "$type" ] || fail "by its first bytes shared-mime-info takes the icon ${icon#"$usr/"} for '$got', not $type"
  rm -f "$work/icon-drawn.png"
  if ! gdk-pixbuf-thumbnailer -s 96 "$icon" "$work/icon-drawn.png" >"$work/icon.log" 2>&1 \
     || ! png_size "$work/icon-drawn.png" >/dev/null; then
    fail "gdk-pixbuf cannot draw the icon ${icon#"$usr/"}: $(cat "$work/icon.log")"
  fi
  icon_count=$((icon_count + 1))
done < <(find "$usr/share/icons" -type f -print0)
[ "$icon_count" -eq $(( ${#sizes[@]} + 1 )) ] || fail "installed tree has $icon_count icons, not the SVG and ${#sizes[@]} PNGs"
ok "all $icon_count installed icons have their type by name and by their first bytes, and gdk-pixbuf draws each"

# A page as man shows it in LOCALE, as plain text: without the overstrikes of bold and
# underline, or the escape sequences that a newer man prints for them instead.
man_text() {
  env -u LANGUAGE -u LANG LC_ALL="$1" MANWIDTH=200 man -l "$2" 2>/dev/null \
    | sed 's/.\x08//g; s/\x1b\[[0-9;]*m//g'
}
# Warnings of troff and of man's own checks (lintian runs the same) when man formats a page.
man_warnings() {
  { env -u LANGUAGE -u LANG LC_ALL="$1" MANWIDTH=80 man --warnings -l "$2" >/dev/null; } 2>&1 \
    || echo "(man failed)"
}
man_page=$usr/share/man/man6/varnok.6.gz
fa_page=$usr/share/man/fa/man6/varnok.6.gz
for page in "$man_page" "$fa_page"; do
  [ -f "$page" ] || fail "installed tree has no ${page#"$usr/"}"
  gzip -dc "$page" | grep -q '^\.TH VARNOK 6 ' || fail "${page#"$usr/"} is not a section 6 page of varnok"
done
# The English page in the POSIX locale (plain ASCII) and a UTF-8 one; the Persian page, which
# man shows in a Persian locale, in UTF-8.
for check in "C $man_page" "C.UTF-8 $man_page" "C.UTF-8 $fa_page"; do
  out=$(man_warnings "${check%% *}" "${check#* }")
  [ -z "$out" ] || fail "man page ${check#* "$usr"/} in the ${check%% *} locale formats with warnings: $out"
done
for locale in C C.UTF-8; do
  text=$(man_text "$locale" "$man_page")
  for words in '-h, --help' '-v, --version' '-platform name' '/usr/games/varnok' 'EXIT STATUS' \
               'share/man/fa/man6'; do
    grep -qF -- "$words" <<<"$text" || fail "man page in the $locale locale does not say '$words'"
  done
  ! grep -q '( *)\|: *)' <<<"$text" || fail "man page in the $locale locale has an empty bracket: $(grep '( *)\|: *)' <<<"$text")"
done
text=$(man_text C.UTF-8 "$fa_page")
for words in '--help' '--version' '-platform' '/usr/games/varnok' 'وارنوک'; do
  grep -qF -- "$words" <<<"$text" || fail "the Persian man page does not say '$words'"
done
ok "man pages installed, English and Persian; both format without a warning (the English one in the POSIX locale too), list --help, --version and Qt's options, and name /usr/games/varnok"

# The Persian page as man finds it, in a hierarchy of the check's own with a cat directory, where
# man keeps each page it formats as it does in /var/cache/man, and shows that one to the next
# reader in any locale.
hier=$work/man
mkdir -p "$hier/fa/man6" "$hier/fa/cat6"
cp "$fa_page" "$hier/fa/man6/"
fa_cat=$hier/fa/cat6/varnok.6.gz
# man -L fa 6 varnok in LOCALE, with more options for man; troff's and man's messages go to
# $work/man.err.
man_fa() {
  local locale=$1
  shift
  env -u LANGUAGE -u LANG LC_ALL="$locale" MANPATH="$hier" MANWIDTH=80 man --warnings "$@" -L fa 6 varnok \
    2>"$work/man.err"
}
# The Persian words (runs of Arabic letters and zero-width non-joiners), one a line, sorted.
persian_words() {
  LC_ALL=C.UTF-8 grep -oP '[\p{Arabic}\x{200C}]+' | LC_ALL=C.UTF-8 sort -u
}
gzip -dc "$fa_page" | grep -v '^\.\\"' | persian_words >"$work/fa.words"
LC_ALL=C.UTF-8 grep -qP '\x{200C}' "$work/fa.words" || fail "the Persian page's words hold no zero-width non-joiner"
# The words a UTF-8 reader gets on a terminal: man pipes the page through col(1) only when it
# does not write to one, and col drops every zero-width character.
fa_terminal_words() {
  man_fa C.UTF-8 | LC_ALL=C.UTF-8 sed 's/.\x08//g; s/\x1b\[[0-9;]*m//g' | persian_words
}
same_words() { # HOW: the words of the page in $work/shown.words against its source's
  local differ
  differ=$(LC_ALL=C.UTF-8 comm -3 "$work/fa.words" "$work/shown.words")
  [ -z "$differ" ] || fail "the Persian page $1 differs from its source in the words (source's first): $(head -n 6 <<<"$differ" | tr '\n' ' ')"
}
# First in the POSIX locale: a pointer to the English page, in ASCII, no message (the one troff
# stops with is a tab), and no cat page.
text=$(man_fa C) || fail "man -L fa 6 varnok in the POSIX locale failed: $(cat "$work/man.err")"
[ -z "$(tr -d ' \t\n' <"$work/man.err")" ] || fail "man -L fa 6 varnok in the POSIX locale warns: $(cat "$work/man.err")"
for words in 'needs a UTF-8 locale' 'LANG=C man 6 varnok'; do
  grep -qF -- "$words" <<<"$text" || fail "man -L fa 6 varnok in the POSIX locale does not say '$words': $text"
done
! LC_ALL=C grep -q '[^ -~]' <<<"$text" || fail "man -L fa 6 varnok in the POSIX locale shows more than ASCII: $text"
[ ! -e "$fa_cat" ] || fail "man kept the Persian page formatted in the POSIX locale as its cat page"
# Then in UTF-8: every word as written, zero-width non-joiners kept; then once more from the cat
# page that this showing left.
MAN_KEEP_FORMATTING=1 fa_terminal_words >"$work/shown.words" \
  || fail "man -L fa 6 varnok in UTF-8 failed: $(cat "$work/man.err")"
[ ! -s "$work/man.err" ] || fail "man -L fa 6 varnok in UTF-8 warns: $(cat "$work/man.err")"
same_words "in UTF-8 after the POSIX locale"
[ -f "$fa_cat" ] || fail "man kept no cat page of the Persian page formatted in UTF-8"
MAN_KEEP_FORMATTING=1 fa_terminal_words >"$work/shown.words" \
  || fail "man -L fa 6 varnok in UTF-8 from the cat page failed: $(cat "$work/man.err")"
same_words "from its cat page"
ok "the Persian page in the POSIX locale points to the English one, without a message or a cat page; in UTF-8 it has the $(wc -l <"$work/fa.words") words of its source, those with zero-width non-joiners too, formatted and from its cat page"

# The time the .deb's members have: SOURCE_DATE_EPOCH when it is set, else the last commit's in
# a clone, else the latest changelog entry's (packaging/cpack-project.cmake).
changelog_epoch=$(dpkg-parsechangelog -l "$pkg/changelog" -S Timestamp) \
  || fail "dpkg-parsechangelog cannot read $pkg/changelog"
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  epoch=$SOURCE_DATE_EPOCH
elif [ "$(git -C "$top" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$top" && pwd -P)" ]; then
  epoch=$(git -C "$top" log -1 --format=%ct)
else
  epoch=$changelog_epoch
fi
cpack --config "$build/CPackConfig.cmake" -B "$work/package" \
  >"$work/cpack.log" 2>&1 || fail "cpack: $(cat "$work/cpack.log")"
! grep -q 'CMake Warning' "$work/cpack.log" || fail "cpack warns: $(cat "$work/cpack.log")"
deb=$work/package/varnok_${version}_${arch}.deb
[ -f "$deb" ] || fail "cpack made no $(basename "$deb"): $(ls "$work/package")"
ok "cpack made $(basename "$deb") without a warning"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = varnok ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
ok "control: Package varnok, Version $version, Architecture $arch, Section games"

# Package names alone, one a line, from a relationship field.
names() { tr ',|' '\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | grep -v '^$'; }
# What Depends brings: each package named and what it provides, as a release may rename a
# library package and keep the old name as a virtual one (libqt6core6t64 provides libqt6core6).
depends=$(field Depends | names)
# Each package named once in Depends and Recommends: a bound that one relation cannot hold goes in
# Breaks, and a name twice is one dpkg-shlibdeps added beside the package's own.
for kind in Depends Recommends; do
  twice=$(field "$kind" | names | sort | uniq -d)
  [ -z "$twice" ] || fail "$kind names $(tr '\n' ' ' <<<"$twice")more than once: $(field "$kind")"
done
brought=$(echo "$depends"; for name in $depends; do
  dpkg-query -W -f='${Provides}\n' "$name" 2>/dev/null | names || true
done)
for need in fonts-farsiweb fonts-dejavu-core libqt6core6 libqt6gui6 libqt6widgets6; do
  grep -qx "$need" <<<"$brought" || fail "Depends brings no $need: $(field Depends)"
done
for want in qt6-wayland qt6-translations-l10n; do
  field Recommends | names | grep -qx "$want" || fail "Recommends lacks $want: $(field Recommends)"
done
# Where the build has the game's Wayland plugin (Qt Wayland 6.4), the package holds it and holds
# to the upstream version of Qt Wayland it was built on.
if [ -n "$(find "$build" -name libvarnok-shm.so -path '*/wayland-graphics-integration-client/*' -not -path "$build/_CPack_Packages/*" | head -n 1)" ]; then
  wayland=$(dpkg-query -W -f='${Version}' libqt6waylandclient6 | sed 's/^[0-9]*://; s/-[^-]*$//')
  if [[ ", $(field Depends), " != *", libqt6waylandclient6 (>= $wayland), "* ]] \
     || [ "$(field Breaks)" != "libqt6waylandclient6 (>= $wayland.~)" ]; then
    fail "the package holds varnok-shm but does not hold to Qt Wayland $wayland: Depends $(field Depends); Breaks $(field Breaks)"
  fi
  shm_note=", and libqt6waylandclient6 $wayland for varnok-shm, Breaks on a later one"
fi
ok "Depends brings the fonts and the Qt 6 libraries ($(tr '\n' ' ' <<<"$depends"| sed 's/ $//')), each named once; Recommends qt6-wayland and qt6-translations-l10n${shm_note:-}"

members=$(ar t "$deb" | tr '\n' ' ')
[ "$members" = "debian-binary control.tar.xz data.tar.xz " ] \
  || [ "$members" = "debian-binary control.tar.gz data.tar.xz " ] \
  || fail ".deb members are '$members', not xz-compressed data"
ok ".deb data is xz-compressed ($members)"

dpkg-deb -c "$deb" | awk '{ print $NF }' >"$work/list"
for path in ./usr/games/varnok ./usr/share/applications/$id.desktop \
            ./usr/share/metainfo/$id.metainfo.xml ./usr/share/icons/hicolor/scalable/apps/$id.svg \
            ./usr/share/man/man6/varnok.6.gz ./usr/share/man/fa/man6/varnok.6.gz; do
  grep -qxF "$path" "$work/list" || fail ".deb lacks $path"
done
for size in "${sizes[@]}"; do
  grep -qxF "./usr/share/icons/hicolor/${size}x${size}/apps/$id.png" "$work/list" \
    || fail ".deb lacks the ${size}x${size} icon"
done
if [ -n "${shm_note:-}" ]; then
  grep -qE '^\./usr/lib/(.*/)?varnok/plugins/wayland-graphics-integration-client/libvarnok-shm\.so$' "$work/list" \
    || fail ".deb lacks the game's plugin varnok-shm under /usr/lib"
fi
stray=$(grep -v '^\./usr/' "$work/list" | grep -vx '\./' || true)
[ -z "$stray" ] || fail ".deb has files outside /usr: $stray"
! grep -q '^\./usr/bin' "$work/list" || fail ".deb has a /usr/bin: the program belongs in /usr/games"
ok ".deb holds /usr/games/varnok, desktop entry, metainfo, icons and both man pages, all under /usr"

# Debian's own judge. Errors and warnings fail; so does any hardening tag, overridden or not
# ("O:").
status=0
# Lintian leaves its ELF cache (mldbm-elf-*) in TMPDIR: here, one that goes with the check.
mkdir "$work/lintian-tmp"
TMPDIR=$work/lintian-tmp lintian --display-info --pedantic --show-overrides --tag-display-limit 0 "$deb" \
  >"$work/lintian.log" 2>&1 || status=$?
# 1 is "found tags at the failing level": those are judged below; anything else is lintian failing.
[ "$status" -le 1 ] || fail "lintian did not run (exit $status): $(cat "$work/lintian.log")"
grep -v '^N:\|running with root privileges' "$work/lintian.log" >"$work/lintian.tags" || true
! grep -q '^[EW]:' "$work/lintian.tags" || fail "lintian: $(cat "$work/lintian.tags")"
hardening=$(grep 'hardening-' "$work/lintian.tags" || true)
[ -z "$hardening" ] || fail "lintian hardening tags: $hardening"
if [ -s "$work/lintian.tags" ]; then
  ok "lintian: no error, no warning, no hardening tag; also: $(tr '\n' ';' <"$work/lintian.tags")"
else
  ok "lintian: no tag at all"
fi

# The release tarball builds, in another folder, a .deb byte for byte the same as this one.
started=$SECONDS
cpack --config "$build/CPackSourceConfig.cmake" -B "$work/source" >"$work/cpack-source.log" 2>&1 \
  || fail "cpack (source): $(cat "$work/cpack-source.log")"
! grep -q 'CMake Warning' "$work/cpack-source.log" || fail "cpack (source) warns: $(cat "$work/cpack-source.log")"
tarball=$work/source/varnok-$version.tar.xz
[ -f "$tarball" ] || fail "cpack made no $(basename "$tarball"): $(ls "$work/source")"
tar -tJf "$tarball" >"$work/tarball.list"
outside=$(grep -v "^varnok-$version/" "$work/tarball.list" || true)
[ -z "$outside" ] || fail "tarball has files outside varnok-$version/: $(head -n 3 <<<"$outside")"
for path in CMakeLists.txt README.md check run scripts/setup.sh src/main.cpp packaging/varnok.6 \
            assets/background.jpg tests/CMakeLists.txt; do
  grep -qxF "varnok-$version/$path" "$work/tarball.list" || fail "tarball lacks $path"
done
junk=$(grep -E "^varnok-$version/(\.git(/|$)|build[^/]*(/|$))" "$work/tarball.list" || true)
[ -z "$junk" ] || fail "tarball holds $(head -n 3 <<<"$junk")"
junk=$(grep -E "(^|/)(__pycache__(/|$)|[^/]*\.py[co]$)" "$work/tarball.list" || true)
[ -z "$junk" ] || fail "tarball holds bytecode: $(head -n 3 <<<"$junk")"
# In a clone: the files git tracks, and nothing else.
if [ "$(git -C "$top" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$top" && pwd -P)" ]; then
  git -C "$top" ls-files --cached | sed "s|^|varnok-$version/|" | sort >"$work/tracked.list"
  grep -v '/$' "$work/tarball.list" | sort >"$work/tarball.files"
  extra=$(comm -13 "$work/tracked.list" "$work/tarball.files")
  [ -z "$extra" ] || fail "tarball holds files git does not track: $(head -n 5 <<<"$extra")"
  lacking=$(comm -23 "$work/tracked.list" "$work/tarball.files")
  [ -z "$lacking" ] || fail "tarball lacks tracked files: $(head -n 5 <<<"$lacking")"
fi
ok "release tarball $(basename "$tarball"): the tree under varnok-$version/, without .git or build folders"

mkdir "$work/elsewhere"
tar -xJf "$tarball" -C "$work/elsewhere"
second=$work/elsewhere/varnok-$version
{ cmake -S "$second" -B "$second/out" -G Ninja -DBUILD_TESTING=OFF \
    && cmake --build "$second/out" --parallel "$(( $(nproc) < 8 ? $(nproc) : 8 ))"; } >"$work/second-build.log" 2>&1 \
  || fail "building the release tarball: $(tail -n 20 "$work/second-build.log")"
SOURCE_DATE_EPOCH=$epoch cpack --config "$second/out/CPackConfig.cmake" -B "$work/second" \
  >"$work/cpack-second.log" 2>&1 || fail "cpack of the second build: $(cat "$work/cpack-second.log")"
again=$work/second/$(basename "$deb")
[ -f "$again" ] || fail "the second build made no $(basename "$deb")"
if ! cmp -s "$deb" "$again"; then
  for d in "$deb" "$again"; do
    mkdir -p "$d.x" && (cd "$d.x" && ar x "$d" && mkdir data && tar -xf data.tar.* -C data)
  done
  fail "two builds in different folders differ: $(diff -r "$deb.x" "$again.x" 2>&1 | head -n 5)"
fi
ok "a second build from the tarball in $second/out gives the same $(basename "$deb"), byte for byte ($((SECONDS - started)) s)"

# Built from the tarball as the README says, with no SOURCE_DATE_EPOCH, the package dates itself
# from the changelog, and so comes out the same each time.
for n in 1 2; do
  env -u SOURCE_DATE_EPOCH cpack --config "$second/out/CPackConfig.cmake" -B "$work/undated$n" \
    >"$work/cpack-undated.log" 2>&1 || fail "cpack of the tarball's build without SOURCE_DATE_EPOCH: $(cat "$work/cpack-undated.log")"
done
undated=$work/undated1/$(basename "$deb")
cmp -s "$undated" "$work/undated2/$(basename "$deb")" \
  || fail "two packages of the tarball's build without SOURCE_DATE_EPOCH differ"
stamp=$(dpkg-deb --fsys-tarfile "$undated" | tar -tv --full-time --utc -f - ./usr/games/varnok | awk '{ print $4 " " $5 }')
[ "$stamp" = "$(date -u -d "@$changelog_epoch" '+%F %T')" ] \
  || fail "without git or SOURCE_DATE_EPOCH the program is dated $stamp, not as the changelog's $changelog_date"
ok "without git or SOURCE_DATE_EPOCH the tarball's package is dated from the changelog ($stamp) and comes out the same twice"
