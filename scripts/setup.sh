#!/usr/bin/env bash
# Installs the Debian packages needed to build, test and show the demo, if
# any are missing, and any further packages named as arguments (make gif asks
# for imagemagick, make deb and make test-deb for the packaging tools). Silent
# and quick when everything is there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libsdl2-dev libpng-dev libgif-dev libgtest-dev libbenchmark-dev nlohmann-json3-dev
  xvfb xdotool x11-apps python3
  "$@"
)

# One query for all: packages it does not know are left out of its answer.
installed=" $(dpkg-query -W -f='${db:Status-Status}:${Package} ' "${packages[@]}" 2>/dev/null || true) "
missing=()
for package in "${packages[@]}"; do
  if [[ "$installed" != *" installed:$package "* ]]; then
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "setup.sh: please install these packages (no apt-get here): ${missing[*]}" >&2
  exit 1
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup.sh: not root and no sudo; as root run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi

echo "setup.sh: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
