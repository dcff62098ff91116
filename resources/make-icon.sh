#!/usr/bin/env bash
# Draws the program's icon, a 128x128 PNG with transparency: a blue disc with a
# white ring and a white check mark. The output is kept in the repository and
# embedded into the executable at build time (cmake/Icon.cmake); beside it the
# same picture as a Windows icon (one 128x128 image of 32 bits per pixel) for
# the Windows edition's resources (resources/lotvane.rc).
#   resources/make-icon.sh [output]   (default: resources/lotvane-icon.png)
# Needs ImageMagick's convert.
set -euo pipefail

out=${1:-"$(dirname "$0")/lotvane-icon.png"}

convert -size 128x128 xc:none \
  -fill '#1f5fbf' -stroke none -draw 'circle 63.5,63.5 63.5,1.5' \
  -fill none -stroke white -strokewidth 6 -draw 'circle 63.5,63.5 63.5,11' \
  -stroke white -strokewidth 13 \
  -draw 'stroke-linecap round stroke-linejoin round polyline 37,66 56,85 92,45' \
  -strip -define png:exclude-chunks=date,time \
  PNG32:"$out"

convert "$out" -define icon:auto-resize=128 "$(dirname "$out")/lotvane.ico"
echo "wrote $out and $(dirname "$out")/lotvane.ico"
