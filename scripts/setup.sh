#!/usr/bin/env bash
# Installs the Debian packages needed to build, test and show the demo, if
# any are missing, and any further packages named as arguments (make gif asks
# for imagemagick, make deb and make test-deb for the packaging tools). Silent
# and quick when everything is there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libsdl2-dev libx11-dev libxext-dev libpng-dev libgif-dev libgtest-dev libbenchmark-dev nlohmann-json3-dev
  libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
  xvfb xdotool x11-apps python3
  libgl1-mesa-dri libglx-mesa0 openbox
  "$@"
)

# One query for all: packages it does not know are left out of its answer.
# A name may carry an architecture (libpng-dev:arm64); without one any
# architecture will do.
installed=" $(dpkg-query -W -f='${db:Status-Status}:${Package}:${Architecture} ' "${packages[@]}" 2>/dev/null || true) "
missing=()
foreign=()
for package in "${packages[@]}"; do
  if [[ "$package" == *:* ]]; then
    [[ "$installed" == *" installed:$package "* ]] || missing+=("$package")
    foreign+=("${package##*:}")
  elif [[ "$installed" != *" installed:$package:"* ]]; then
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

# Packages of another architecture (the cross build's arm64 libraries) need
# it added to dpkg first.
for architecture in $(printf '%s\n' "${foreign[@]}" | sort -u); do
  if [[ "$architecture" != "$(dpkg --print-architecture)" ]] &&
     ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    echo "setup.sh: adding the $architecture architecture" >&2
    "${sudo[@]}" dpkg --add-architecture "$architecture"
  fi
done

echo "setup.sh: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
# A library of two architectures must be of one version on both: apt may
# upgrade the installed amd64 package to the arm64 one's version, in the same
# transaction, so that the machine stays consistent.
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
