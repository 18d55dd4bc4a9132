#!/usr/bin/env bash
# Installs the dependencies, builds a Release tree, writes a sample host exchange folder
# (a base mesh with UVs and a denser, bumpier scan with a texture, made by the project's
# own code and written with its GoZ writer) and starts orlim on it, as the host would:
# the program beside the host's description files. Any argument starts texture mode.
#
#   scripts/run-demo.sh            zuve mode: place points, wrap, Done
#   scripts/run-demo.sh texture    texture mode
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh

build="$root/build-release"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORLIM_BUILD_TESTS=OFF -DORLIM_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)" --target orlim orlim-make-sample

sample="$build/demo"
rm -rf "$sample"
"$build/main/orlim-make-sample" --out "$sample" --textures
# The program reads the host's files from its own folder.
cp "$build/main/orlim" "$sample/app/orlim"

mode=()
[ $# -gt 0 ] && mode=(texture)
set +e
"$sample/app/orlim" "${mode[@]}"
status=$?
set -e

echo
echo "orlim ended with exit code $status"
if [ -e "$sample/app/import" ]; then
  echo "Result written for the host: $sample/exchange/Base.GoZ (or Base_TXTR.tif in texture mode)"
else
  echo "No result written (cancelled or ended early)."
fi
