#!/usr/bin/env bash
# Builds the two sample tools in a Release build, writes a sample host exchange set-up made
# of analytic shapes (a sphere-like quad base mesh and an ellipsoid scan with a bump) and
# runs the application's data path on it without a window: start-up files, mesh loading,
# wrapping on the worker thread, result write-back into the base mesh's GoZ file and the
# "import" marker.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh

build="$root/build-release"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORLIM_BUILD_TESTS=OFF -DORLIM_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)" --target orlim-make-sample orlim-exchange-run

sample="$build/sample"
rm -rf "$sample"
"$build/main/orlim-make-sample" --out "$sample"
"$build/main/orlim-exchange-run" --app-dir "$sample/app"

echo
echo "Wrapped base mesh (the host's file, rewritten): $sample/exchange/Base.GoZ"
echo "Scan it was wrapped onto:                       $sample/exchange/Scan.GoZ"
echo "Marker telling the host to take the result:     $sample/app/import"
