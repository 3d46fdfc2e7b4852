#!/bin/sh
# Regenerates the application icon images from the SVG artwork:
#   icons/mirvane-<N>.png  for N = 16 20 24 32 40 48 64 96 128 256 (8-bit RGBA PNG)
#   mirvane.ico            those ten images, each stored as PNG, smallest first
# 16, 20 and 24 px come from the pixel-fitted icon-<N>.svg, all others from icon.svg.
# The output is reproducible: no timestamps or other metadata are written, so
# running this again on unchanged artwork gives byte-identical files. zopflipng
# then packs each image again, losslessly: a tenth smaller than zlib's best, and
# the images are most of the program's resources.
#
# Needs: rsvg-convert (librsvg2-bin), ImageMagick 6 or 7, zopflipng (zopfli),
# icotool (icoutils).
set -eu

cd "$(dirname "$0")"

SIZES="16 20 24 32 40 48 64 96 128 256"

if command -v magick >/dev/null 2>&1; then
    IM="magick"
else
    IM="convert"
fi
for tool in rsvg-convert zopflipng icotool "$IM"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "make-icons.sh: $tool not found" >&2; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

mkdir -p icons
set --
for n in $SIZES; do
    src=icon.svg
    [ -f "icon-$n.svg" ] && src="icon-$n.svg"
    rsvg-convert --width "$n" --height "$n" --keep-aspect-ratio "$src" --output "$tmp/raw-$n.png"
    # PNG32: forces colour type 6 (RGBA), 8 bits per sample.
    "$IM" "$tmp/raw-$n.png" -strip \
        -define png:exclude-chunks=date,time,gAMA,cHRM,bKGD,pHYs,sRGB,iCCP,tEXt,zTXt,iTXt,vpAg,oFFs \
        -define png:compression-level=9 \
        -define png:compression-strategy=1 \
        -define png:compression-filter=5 \
        "PNG32:$tmp/zlib-$n.png"
    # Keeps the smaller of its default filter choice and a search over all filters. It keeps
    # the colour type of an image like this one (alpha and thousands of colours): the check
    # below makes sure.
    zopflipng -m -y "$tmp/zlib-$n.png" "$tmp/mirvane-$n.png" >/dev/null
    zopflipng -m -y --filters=01234me "$tmp/zlib-$n.png" "$tmp/mirvane-$n.png" >/dev/null
    header=$("$IM" "$tmp/mirvane-$n.png" -format '%[png:IHDR.bit_depth] %[png:IHDR.color_type]' info:)
    [ "$header" = "8 6 (RGBA)" ] ||
        { echo "make-icons.sh: mirvane-$n.png is not 8-bit RGBA" >&2; exit 1; }
    cp "$tmp/mirvane-$n.png" "icons/mirvane-$n.png"
    set -- "$@" "--raw=icons/mirvane-$n.png"
done

icotool --create --output="$tmp/mirvane.ico" "$@"
cp "$tmp/mirvane.ico" mirvane.ico

for n in $SIZES; do
    printf '%s\t%s bytes\n' "icons/mirvane-$n.png" "$(wc -c < "icons/mirvane-$n.png")"
done
printf '%s\t%s bytes\n' mirvane.ico "$(wc -c < mirvane.ico)"
