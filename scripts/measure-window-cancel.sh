#!/usr/bin/env bash
# Times a click on Cancel to the window hidden while work takes every processor, in the
# program's own run of the window (bench_cancel_window), for a texture projection, a wrap
# and a lattice run, each on a virtual display of its own and pinned to two processors,
# as a small machine runs them; with --before, alternately with a harness built from
# another revision. Prints every run, then per kind and build the median and the longest
# time from the click to the window hidden, to the run's return and to the end of the
# work (where the program's main returns), the failed runs, and the runs whose window
# took longer than 0.1 s or whose work took longer than 1 s.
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
        # The harness's own line, whatever its exit (a run that ended before the click
        # exits 1); none when the deadline ended it.
        out=$(taskset -c "$cpus" xvfb-run -a -s "-screen 0 1280x1024x24" "$harness" --kind "$kind" --at "$moment" 2>&1) ||
          true
        line=$(grep -E "^$kind at " <<< "$out" || echo "$kind at $moment s: failed")
        echo "$name $line" | tee -a "$log"
      done
    done
  done
done

echo
# Every run counts: one whose window stayed up, or whose harness did not report (the
# deadline ended it), is counted as failed beside the figures of the others; a run whose
# work ended before the moment of the click is only counted.
python3 - "$log" $kinds << 'EOF'
import re, statistics, sys
log, kinds = sys.argv[1], sys.argv[2:]
line = re.compile(r"^\S+ \S+ at .*: hidden ([0-9.]+) ms after the click, the run returned after ([0-9.]+) ms, "
                  r"the work ended after ([0-9.]+) ms")
runs, late = {}, {}
for text in open(log):
    name, kind = text.split()[:2]
    if "the run ended before the click" in text:
        late[(kind, name)] = late.get((kind, name), 0) + 1
        continue
    m = line.match(text)
    runs.setdefault((kind, name), []).append(tuple(map(float, m.groups())) if m else None)
print("ms from the click         hidden           returned         work ended")
print("kind        build   runs  median  longest  median  longest  median  longest  failed  hidden>100  ended>1000")
for kind in kinds:
    for name in ("before", "after"):
        rows = runs.get((kind, name), [])
        if not rows:
            if (kind, name) in late:
                print(f"{kind:12s}{name:8s}   0  ({late[(kind, name)]} ended before the click)")
            continue
        good = [r for r in rows if r]
        if not good:
            print(f"{kind:12s}{name:8s}{len(rows):4d}  all failed")
            continue
        cells = "".join(f"{statistics.median(c):8.1f} {max(c):8.1f}" for c in zip(*good))
        print(f"{kind:12s}{name:8s}{len(rows):4d}{cells} {len(rows) - len(good):7d} "
              f"{sum(r[0] > 100 for r in good):11d} {sum(r[2] > 1000 for r in good):11d}"
              + (f"  ({late[(kind, name)]} ended before the click)" if (kind, name) in late else ""))
EOF
