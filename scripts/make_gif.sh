#!/usr/bin/env bash
# Writes the pictures for the documentation from a headless run:
#   torus.gif  one full turn of the light-mapped torus (frames 2 to 121; the
#              first frame is drawn flat), at 50 frames per second
#   frame.png  frame 30 at 4:3, enlarged sharply to 1600x1200 (5x wide, 6x tall)
# Usage: scripts/make_gif.sh [OUTPUT_DIR]   (default: docs; TORUSDEMO names
# another build of the program)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/docs}"
demo="${TORUSDEMO:-$root/build/torusdemo}"

if [[ ! -x "$demo" ]]; then
  echo "make_gif.sh: $demo is missing; build first (make build)" >&2
  exit 1
fi
if command -v magick >/dev/null 2>&1; then
  convert=(magick)
elif command -v convert >/dev/null 2>&1; then
  convert=(convert)
else
  echo "make_gif.sh: ImageMagick (magick or convert) is needed for frame.png" >&2
  exit 1
fi

mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A full turn: the angles advance 3 degrees a frame, so 120 frames.
"$demo" --headless --frames 121 --capture-frames 2-121 --gif "$out/torus.gif" --fps 50

# Whole factors only, nearest neighbour: 5x6 gives 4:3 with every row alike.
"$demo" --headless --frames 30 --capture-frames 30 --capture "$work/frame%d.png"
"${convert[@]}" "$work/frame30.png" -sample 500%x600% "$out/frame.png"

echo "make_gif.sh: wrote $out/torus.gif and $out/frame.png"
