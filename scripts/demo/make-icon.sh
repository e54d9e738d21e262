#!/usr/bin/env bash
# Makes the demo service's 192 x 192 icon from the largest PNG in icons/. Run it again whenever
# the application icons change, and commit the result.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out="$root/scripts/demo/site/icons/icon-192x192.png"

source=$(identify -format '%w %i\n' "$root"/icons/*.png | sort -n | tail -1 | cut -d' ' -f2-)
mkdir -p "$(dirname "$out")"
# No time stamps or comments in the file, so an unchanged icon gives an unchanged file.
convert "$source" -background none -filter Lanczos -resize 192x192 -gravity center \
  -extent 192x192 -strip -define png:exclude-chunks=date,time "PNG32:$out"
echo "$out from $source"
