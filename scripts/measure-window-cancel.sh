#!/usr/bin/env bash
# Times a click on Cancel to the window hidden while work takes every processor, in the
# program's own run of the window (bench_cancel_window), for a texture projection, a wrap
# and a lattice run, each on a virtual display of its own and pinned to two processors,
# as a small machine runs them; with --before, alternately with a harness built from
# another revision. Prints every run, then per kind and build the median and the longest.
#
#   scripts/measure-window-cancel.sh [--kinds "projection wrap lattice"] [--moments "1 2 4"]
#                                    [--runs N] [--cpus 0,1] [--before HARNESS] [--build DIR]
#
# --moments  seconds into the work at which Cancel is clicked, each once per run
# --runs N   runs per kind, moment and build (default 3)
# --cpus     the two processors the harness and its display run on (default 0,1)
# --before   a bench_cancel_window built from another revision (it compiles against any
#            revision that has the window's run; copy bench/cancel and bench/cancel.cmake)
# --build    the Release build folder (default build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kinds="projection wrap lattice"
moments="1 2 4"
runs=3
cpus="0,1"
before=""
build="$root/build-bench"
while [ $# -gt 0 ]; do
  case "$1" in
    --kinds) kinds=$2; shift 2 ;;
    --moments) moments=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
command -v xvfb-run > /dev/null || { echo "xvfb-run is missing: run scripts/install-deps.sh" >&2; exit 1; }

nice -n 10 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORLIM_BUILD_TESTS=OFF \
  -DORLIM_BUILD_BENCHMARKS=ON > /dev/null
nice -n 10 cmake --build "$build" -j 4 --target bench_cancel_window > /dev/null

builds=("after=$build/bench/bench_cancel_window")
[ -n "$before" ] && builds=("before=$before" "${builds[@]}")
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "machine: $(nproc) processors, runs on $cpus, load $(cut -d' ' -f1-3 /proc/loadavg)"
export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb
for kind in $kinds; do
  for moment in $moments; do
    for ((run = 1; run <= runs; ++run)); do
      for entry in "${builds[@]}"; do
        name=${entry%%=*}
        harness=${entry#*=}
        line=$(taskset -c "$cpus" xvfb-run -a -s "-screen 0 1280x1024x24" "$harness" --kind "$kind" --at "$moment" 2>&1 |
          grep -E "^$kind at " || echo "$kind at $moment s: failed")
        echo "$name $line" | tee -a "$log"
      done
    done
  done
done

echo
echo "kind        build   runs  hidden median  longest  (ms from the click)   returned median  longest"
for kind in $kinds; do
  for entry in "${builds[@]}"; do
    name=${entry%%=*}
    grep -E "^$name $kind at .* hidden [0-9.]+ ms" "$log" |
      sed -E 's/.* hidden ([0-9.]+) ms .* returned after ([0-9.]+) ms.*/\1 \2/' |
      python3 -c "
import sys, statistics
rows = [tuple(map(float, l.split())) for l in sys.stdin if l.strip()]
if rows:
    h = [r[0] for r in rows]; e = [r[1] for r in rows]
    print(f'$kind'.ljust(12) + f'$name'.ljust(8) + f'{len(rows):4d}  {statistics.median(h):13.1f} {max(h):8.1f}' +
          f'{statistics.median(e):40.1f} {max(e):8.1f}')
"
  done
done
