#!/usr/bin/env bash
# check-packaging.sh BUILD_DIR: checks the desktop files, the installed tree and the .deb made
# from an already-built BUILD_DIR. One line per check; stops at the first failure.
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

for tool in desktop-file-validate:desktop-file-utils appstreamcli:appstream \
            dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev cpack:cmake man:man-db; do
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

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || fail "no CPACK_PACKAGE_VERSION in $build/CPackConfig.cmake"
arch=$(dpkg --print-architecture)

desktop=$pkg/$id.desktop
metainfo=$pkg/$id.metainfo.xml

out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate $desktop: $out"
[ -z "$out" ] || fail "desktop-file-validate $desktop warns: $out"
ok "desktop entry validates"

exec_key=$(desktop_key "$desktop" Exec)
icon_key=$(desktop_key "$desktop" Icon)
[ "$icon_key" = "$id" ] || fail "desktop entry Icon=$icon_key, the icons are installed as $id"
[ -n "$(desktop_key "$desktop" 'Name[fa]')" ] || fail "desktop entry has no Name[fa]"
ok "desktop entry names icon $icon_key and runs '$exec_key'"

out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate $metainfo: $out"
ok "metainfo validates"

grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
  || fail "metainfo launchable is not $id.desktop"
grep -q "<release version=\"$version\"" "$metainfo" \
  || fail "metainfo has no release for the project version $version"
ok "metainfo launches $id.desktop and lists release $version"

root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 \
  || fail "cmake --install $build --prefix /usr: $(cat "$work/install.log")"
ok "cmake --install into a DESTDIR"

usr=$root/usr
[ -x "$usr/bin/varnok" ] || fail "installed tree has no executable usr/bin/varnok"
[ -x "$usr/bin/${exec_key%% *}" ] || fail "desktop entry Exec=$exec_key names no installed program"
[ -f "$usr/share/applications/$id.desktop" ] || fail "installed tree has no share/applications/$id.desktop"
[ -f "$usr/share/metainfo/$id.metainfo.xml" ] || fail "installed tree has no share/metainfo/$id.metainfo.xml"
ok "installed tree has bin/varnok, the desktop entry and the metainfo"

grep -q '<svg' "$usr/share/icons/hicolor/scalable/apps/$icon_key.svg" 2>/dev/null \
  || fail "installed tree has no scalable SVG icon $icon_key.svg"
for size in "${sizes[@]}"; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/$icon_key.png
  [ -f "$png" ] || fail "installed tree has no ${size}x${size} icon"
  got=$(png_size "$png") || fail "${size}x${size} icon is not a PNG"
  [ "$got" = "${size}x${size}" ] || fail "${size}x${size} icon is really $got"
done
ok "installed icons: scalable SVG and PNGs ${sizes[*]}, each its labelled size"

man_page=$usr/share/man/man6/varnok.6.gz
[ -f "$man_page" ] || fail "installed tree has no share/man/man6/varnok.6.gz"
gzip -dc "$man_page" | grep -q '^\.TH VARNOK 6 ' || fail "varnok.6.gz is not a section 6 page of varnok"
out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man_page" 2>&1 >/dev/null) \
  || fail "man page does not format: $out"
[ -z "$out" ] || fail "man page formats with warnings: $out"
ok "man page installed and formats cleanly"

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 \
  || fail "cpack: $(cat "$work/cpack.log")"
deb=$work/package/varnok_${version}_${arch}.deb
[ -f "$deb" ] || fail "cpack made no $(basename "$deb"): $(ls "$work/package")"
ok "cpack made $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = varnok ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
ok "control: Package varnok, Version $version, Architecture $arch, Section games"

# Package names alone, one a line, from a relationship field.
names() { field "$1" | tr ',|' '\n' | sed 's/(.*)//; s/^ *//; s/ *$//'; }
depends=$(names Depends)
for need in fonts-farsiweb fonts-dejavu-core libqt6core6 libqt6gui6 libqt6widgets6; do
  grep -qx "$need" <<<"$depends" || fail "Depends lacks $need: $(field Depends)"
done
names Recommends | grep -qx qt6-translations-l10n || fail "Recommends lacks qt6-translations-l10n"
ok "Depends names the fonts and the Qt 6 libraries; Recommends qt6-translations-l10n"

dpkg-deb -c "$deb" | awk '{ print $NF }' >"$work/list"
for path in ./usr/bin/varnok ./usr/share/applications/$id.desktop \
            ./usr/share/metainfo/$id.metainfo.xml ./usr/share/icons/hicolor/scalable/apps/$id.svg \
            ./usr/share/man/man6/varnok.6.gz; do
  grep -qxF "$path" "$work/list" || fail ".deb lacks $path"
done
for size in "${sizes[@]}"; do
  grep -qxF "./usr/share/icons/hicolor/${size}x${size}/apps/$id.png" "$work/list" \
    || fail ".deb lacks the ${size}x${size} icon"
done
stray=$(grep -v '^\./usr/' "$work/list" | grep -vx '\./' || true)
[ -z "$stray" ] || fail ".deb has files outside /usr: $stray"
ok ".deb holds the program, desktop entry, metainfo, icons and man page, all under /usr"
