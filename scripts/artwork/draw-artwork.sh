#!/usr/bin/env bash
# Redraws the application's own images (cursors, icons, slider pieces) from
# DrawArtwork.cpp into the source tree.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tool=$(mktemp -d)
trap 'rm -rf "$tool"' EXIT
g++ -std=c++17 -fPIC -O1 "$here/DrawArtwork.cpp" -o "$tool/draw-artwork" $(pkg-config --cflags --libs Qt5Gui)
mkdir -p "$root/resources/kit/images"
"$tool/draw-artwork" "$root"
