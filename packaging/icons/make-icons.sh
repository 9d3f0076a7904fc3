#!/usr/bin/env bash
# Renders the committed PNG icons from the SVGs; run again only after changing a drawing.
set -euo pipefail
cd "$(dirname "$0")"
id=io.github.varnok.Varnok

render() { # render SVG SIZE OUT
  if command -v rsvg-convert >/dev/null; then
    rsvg-convert -w "$2" -h "$2" "$1" -o "$3"
  else
    convert -background none -density 1200 "$1" -resize "$2x$2" -strip "$3"
  fi
}

for size in 16 24 32 48 64 128 256; do
  mkdir -p "${size}x${size}"
  src=$id.svg
  # 16 and 24 px have their own drawings on whole pixels
  case $size in 16|24) src=$id-$size.svg ;; esac
  render "$src" "$size" "${size}x${size}/$id.png"
done
