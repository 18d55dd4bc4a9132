#!/usr/bin/env bash
# Redraws the cursor images of app/uiscale/cursors from DrawCursors.cpp.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tool=$(mktemp -d)
trap 'rm -rf "$tool"' EXIT
g++ -std=c++17 -fPIC -O1 "$here/DrawCursors.cpp" -o "$tool/draw-cursors" $(pkg-config --cflags --libs Qt5Gui)
"$tool/draw-cursors" "$root/app/uiscale/cursors"
