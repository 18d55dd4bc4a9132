#!/usr/bin/env bash
# Installs the dependencies, builds a Release tree and starts orlim on a sample host
# exchange folder (a base mesh with UVs and a denser, bumpier scan with a texture, made by
# the project's own code and written with its GoZ writer), as the host would: the program
# beside the host's description files.
#
# The sample is written on the first run and kept afterwards, so the two modes follow each
# other as with the host: Done in zuve mode writes the wrapped base mesh into the sample's
# exchange folder, and the next texture-mode run textures that wrapped base mesh.
#
#   scripts/run-demo.sh                    zuve mode: place points, wrap, Done
#   scripts/run-demo.sh texture            texture mode, on the base mesh as the last Done left it
#   scripts/run-demo.sh --fresh [texture]  writes the sample afresh first (the unwrapped base mesh)
#
# ORLIM_DEMO_NO_START=1 prepares everything (build, sample, program copy) without starting it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

fresh=0
mode=()
for arg in "$@"; do
  case "$arg" in
    --fresh) fresh=1 ;;
    texture) mode=(texture) ;;
    *)
      echo "usage: scripts/run-demo.sh [--fresh] [texture]" >&2
      exit 2
      ;;
  esac
done

build="${ORLIM_DEMO_BUILD:-$root/build-release}"
if [ -z "${ORLIM_DEMO_BUILD:-}" ]; then
  scripts/install-deps.sh
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORLIM_BUILD_TESTS=OFF -DORLIM_BUILD_BENCHMARKS=OFF
  cmake --build "$build" -j "$(nproc)" --target orlim orlim-make-sample
fi

sample="$build/demo"
if [ "$fresh" -eq 1 ] || [ ! -f "$sample/exchange/Base.GoZ" ] || [ ! -f "$sample/exchange/Scan.GoZ" ] \
  || [ ! -f "$sample/app/subtools.txt" ]; then
  rm -rf "$sample"
  "$build/main/orlim-make-sample" --out "$sample" --textures
  echo "Sample written afresh: $sample"
else
  echo "Sample kept from the last run: $sample (--fresh writes it afresh)"
fi
# The program reads the host's files from its own folder; the newest build goes there.
cp "$build/main/orlim" "$sample/app/orlim"
# The host takes a result and removes the marker before it starts the program again.
rm -f "$sample/app/import"

[ "${ORLIM_DEMO_NO_START:-0}" = 1 ] && exit 0

set +e
"$sample/app/orlim" "${mode[@]}"
status=$?
set -e

echo
echo "orlim ended with exit code $status"
if [ -e "$sample/app/import" ]; then
  if [ ${#mode[@]} -eq 0 ]; then
    echo "Result written for the host: $sample/exchange/Base.GoZ (the next 'scripts/run-demo.sh texture' textures it)"
  else
    echo "Result written for the host: $sample/exchange/Base_TXTR.tif"
  fi
else
  echo "No result written (cancelled or ended early)."
fi
