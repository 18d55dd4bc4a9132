#!/usr/bin/env bash
# Times a click on Cancel to the window hidden while work takes every processor, in the
# program's own run of the window (bench_cancel_window), for a texture projection, a wrap,
# a lattice run, a symmetry search and a wrap of one small component of a base whose other
# component is large (two-components), each on a virtual display of its own and pinned to
# two processors, as a small machine runs them, optionally beside busy processes; with
# --before, alternately with a harness built from another revision. Prints every run,
# then per kind and build the median and the longest time from the click to the window
# hidden, to the run's return, to the end of the work (where the program's main returns)
# and to the end of the process, the failed runs, and the runs whose window took longer
# than 0.25 s or whose process took longer than 0.5 s to end.
#
#   scripts/measure-window-cancel.sh [--kinds "projection wrap lattice symmetry"] [--moments "1 2 4"]
#                                    [--runs N] [--cpus 0,1] [--load N] [--base-divisions N]
#                                    [--targets "cancel close"] [--compositor] [--before HARNESS]
#                                    [--build DIR]
#
# --kinds    any of projection, wrap, lattice, symmetry and two-components
# --moments  seconds into the work at which Cancel is clicked, each once per run
# --runs N   runs per kind, moment and build (default 3)
# --cpus     the two processors the harness and its display run on (default 0,1)
# --load N   N busy processes on the same processors, started by this script (of the same
#            session, at normal priority), as programs beside Orlim (default 0)
# --base-divisions  quads per cube edge of the wrap's and the symmetry search's base
#            (by default the harness's: 100 for the wrap, 60,002 vertices; 128 for the
#            symmetry search, 98,306 vertices)
# --targets  the buttons clicked, each once per run: cancel (the bottom bar's Cancel, by
#            default) and close (the title bar's x); close runs are listed as KIND/close
# --compositor  a compositing manager (xcompmgr) runs on each run's display
# --before   a bench_cancel_window built from another revision (it compiles against any
#            revision that has the window's run; copy bench/cancel and bench/cancel.cmake)
# --build    the Release build folder (default build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kinds="projection wrap lattice symmetry"
moments="1 2 4"
runs=3
cpus="0,1"
load=0
divisions=()
targets="cancel"
compositor=0
before=""
build="$root/build-bench"
while [ $# -gt 0 ]; do
  case "$1" in
    --kinds) kinds=$2; shift 2 ;;
    --moments) moments=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --load) load=$2; shift 2 ;;
    --base-divisions) divisions=(--base-divisions "$2"); shift 2 ;;
    --targets) targets=$2; shift 2 ;;
    --compositor) compositor=1; shift ;;
    --before) before=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
command -v xvfb-run > /dev/null || { echo "xvfb-run is missing: run scripts/install-deps.sh" >&2; exit 1; }
[ "$compositor" -eq 0 ] || command -v xcompmgr > /dev/null || { echo "xcompmgr is missing" >&2; exit 1; }

nice -n 10 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORLIM_BUILD_TESTS=OFF \
  -DORLIM_BUILD_BENCHMARKS=ON > /dev/null
nice -n 10 cmake --build "$build" -j 4 --target bench_cancel_window > /dev/null

builds=("after=$build/bench/bench_cancel_window")
[ -n "$before" ] && builds=("before=$before" "${builds[@]}")
log=$(mktemp)
busy=()
trap 'rm -f "$log"; [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2> /dev/null' EXIT
for ((i = 0; i < load; ++i)); do
  taskset -c "$cpus" sh -c 'while :; do :; done' &
  busy+=($!)
done
echo "machine: $(nproc) processors, runs on $cpus beside $load busy processes$([ "$compositor" -eq 0 ] || echo ", xcompmgr on"), load $(cut -d' ' -f1-3 /proc/loadavg)"
export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb
labels=()
for kind in $kinds; do
  for target in $targets; do
    labels+=("$kind$([ "$target" = cancel ] || echo "/$target")")
  done
done
for kind in $kinds; do
  for moment in $moments; do
    for ((run = 1; run <= runs; ++run)); do
      for target in $targets; do
        label="$kind$([ "$target" = cancel ] || echo "/$target")"
        for entry in "${builds[@]}"; do
          name=${entry%%=*}
          harness=${entry#*=}
          # The harness's own line, whatever its exit (a run that ended before the click
          # exits 1); none when the deadline ended it. The line after it is the moment the
          # harness's process had ended, from the shell that waited for it. A harness that
          # has no --target clicks Cancel; it is given the option only for the close button.
          targetOption=()
          [ "$target" = cancel ] || targetOption=(--target "$target")
          # shellcheck disable=SC2016
          out=$(taskset -c "$cpus" xvfb-run -a -s "-screen 0 1280x1024x24" bash -c \
            'if [ "$0" = 1 ]; then xcompmgr & sleep 0.5; fi; "$@" 2>&1; echo "process ended at $EPOCHREALTIME"; [ "$0" = 0 ] || kill $! 2> /dev/null' \
            "$compositor" "$harness" --kind "$kind" --at "$moment" \
            "${divisions[@]+"${divisions[@]}"}" "${targetOption[@]+"${targetOption[@]}"}" 2>&1) || true
          line=$(grep -E "^$kind at " <<< "$out" | sed "s|^$kind at |$label at |" || true)
          [ -n "$line" ] || line="$label at $moment s: failed"
          ended=$(sed -n 's/^process ended at //p' <<< "$out")
          clicked=$(sed -n 's/.*clicked at \([0-9.]*\)$/\1/p' <<< "$line")
          if [ -n "$clicked" ] && [ -n "$ended" ]; then
            line="$line, the process ended after $(python3 -c "print(f'{1000 * ($ended - $clicked):.1f}')") ms"
          fi
          echo "$name $line" | tee -a "$log"
        done
      done
    done
  done
done

echo
# Every run counts: one whose window stayed up, or whose harness did not report (the
# deadline ended it), is counted as failed beside the figures of the others; a run whose
# work ended before the moment of the click is only counted.
python3 - "$log" "${labels[@]}" << 'EOF'
import re, statistics, sys
log, kinds = sys.argv[1], sys.argv[2:]
line = re.compile(r"^\S+ \S+ at .*: hidden ([0-9.]+) ms after the click, the run returned after ([0-9.]+) ms, "
                  r"the work ended after ([0-9.]+) ms.*, the process ended after ([0-9.]+) ms")
runs, late = {}, {}
for text in open(log):
    name, kind = text.split()[:2]
    if "the run ended before the click" in text:
        late[(kind, name)] = late.get((kind, name), 0) + 1
        continue
    m = line.match(text)
    runs.setdefault((kind, name), []).append(tuple(map(float, m.groups())) if m else None)
print("ms from the click                   hidden           returned         work ended       process ended")
print("kind                    build   runs  median  longest  median  longest  median  longest  median  longest  failed  hidden>250  ended>500")
for kind in kinds:
    for name in ("before", "after"):
        rows = runs.get((kind, name), [])
        if not rows:
            if (kind, name) in late:
                print(f"{kind:22s}{name:8s}   0  ({late[(kind, name)]} ended before the click)")
            continue
        good = [r for r in rows if r]
        if not good:
            print(f"{kind:22s}{name:8s}{len(rows):4d}  all failed")
            continue
        cells = "".join(f"{statistics.median(c):8.1f} {max(c):8.1f}" for c in zip(*good))
        print(f"{kind:22s}{name:8s}{len(rows):4d}{cells} {len(rows) - len(good):7d} "
              f"{sum(r[0] > 250 for r in good):11d} {sum(r[3] > 500 for r in good):10d}"
              + (f"  ({late[(kind, name)]} ended before the click)" if (kind, name) in late else ""))
EOF
