#!/usr/bin/env bash
# Fails when a folder includes a header from a layer above it: the demo core
# and the PC never see the hosts, the launcher or the window and image
# libraries; the hosts never see the launcher.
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
check driver geometry raster overlay -- 'host/|launcher/|SDL|png|gif_lib'
check platform -- 'host/|launcher/|driver/|geometry/|raster/|overlay/|SDL|png|gif_lib'
check host -- 'launcher/|driver/|geometry/|raster/|overlay/'
exit $status
