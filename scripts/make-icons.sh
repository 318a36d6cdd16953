#!/usr/bin/env bash
# Renders the program's icon (data/icons/vm8kp.svg) to the PNG sizes that the
# launcher's icon theme and the window use. The PNGs are committed, so a build
# needs no SVG renderer; run this after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v rsvg-convert >/dev/null; then
    echo "rsvg-convert is missing: apt-get install librsvg2-bin" >&2
    exit 1
fi
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" data/icons/vm8kp.svg -o "data/icons/vm8kp-$size.png"
done
