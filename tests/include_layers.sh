#!/usr/bin/env bash
# Fails when a folder includes a header from a layer above it: platform <
# scene < geometry, raster, overlay (side by side, none including another) <
# driver < fast < host < launcher. The demo and the PC never see the hosts,
# the launcher or the window and image libraries; the hosts never see the
# demo or the launcher.
set -u
cd "$(dirname "$0")/.."
status=0
check() {  # check FOLDERS... -- FORBIDDEN-REGEX
  local folders=() regex
  while [[ $1 != -- ]]; do folders+=("$1"); shift; done
  regex=$2
  local hits
  hits=$(grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($regex)" -r "${folders[@]}" || true)
  if [[ -n $hits ]]; then
    echo "includes from a layer above:"
    echo "$hits"
    status=1
  fi
}
outside='host/|launcher/|SDL|png|gif_lib'
check fast -- "$outside"
check driver -- "fast/|$outside"
check geometry -- "raster/|overlay/|driver/|fast/|$outside"
check raster -- "geometry/|overlay/|driver/|fast/|$outside"
check overlay -- "geometry/|raster/|driver/|fast/|$outside"
check scene -- "geometry/|raster/|overlay/|driver/|fast/|$outside"
check platform -- "scene/|geometry/|raster/|overlay/|driver/|fast/|$outside"
check host -- 'launcher/|scene/|driver/|geometry/|raster/|overlay/|fast/'
exit $status
