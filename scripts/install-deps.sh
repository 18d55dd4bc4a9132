#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
# Does nothing when all of them are present already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build lld pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev libqt5x11extras5-dev qt5-image-formats-plugins
  libgtest-dev libgmock-dev libbenchmark-dev
  libsuitesparse-dev liblapacke-dev libopenblas-dev
  libceres-dev
  libembree-dev libeigen3-dev libnanoflann-dev
  libgl-dev libgl1-mesa-dri libglx-mesa0 xvfb xauth libxtst-dev
  xdotool x11-apps x11-utils xcompmgr
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
