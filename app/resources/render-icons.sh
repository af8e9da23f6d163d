#!/bin/sh
# Renders the program icon's PNG sizes and the Windows .ico from quellary.svg (needs ImageMagick),
# and the raw pixels of each size (8-bit R, G, B, A, row by row) that the window builds its icon
# from. The results are kept in the repository, so building needs no image tools.
set -eu
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
    convert -background none -density 96 quellary.svg -resize "${size}x${size}" "png32:quellary-$size.png"
    convert "quellary-$size.png" -depth 8 "RGBA:quellary-$size.rgba"
done
convert quellary-16.png quellary-24.png quellary-32.png quellary-48.png quellary-256.png quellary.ico
