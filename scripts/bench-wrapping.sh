#!/usr/bin/env bash
# Times the wrapping on the benchmark pair (a 10,242-vertex sphere onto a 499,002-vertex
# noisy bumpy ellipsoid, written by the project's own orlim-make-wrap-pair) with default
# parameters, and prints where the time goes, the peak memory and how far the result lies
# from a reference run.
#
#   scripts/bench-wrapping.sh [--runs N] [--load N] [--before HARNESS]
#
# --runs N          runs per harness (default 2); the fastest run is reported
# --load N          N busy processes beside the runs, as on a loaded machine
# --before HARNESS  an orlim-wrap-bench built from another revision, run alternately
#                   with this tree's; ratios and the largest vertex difference follow
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=2
load=0
before=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --load) load=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORLIM_BUILD_TESTS=OFF -DORLIM_BUILD_BENCHMARKS=ON > /dev/null
cmake --build "$build" -j "$(nproc)" --target orlim-wrap-bench orlim-make-wrap-pair > /dev/null

work="$build/wrap-pair"
mkdir -p "$work"
if [ ! -s "$work/scan.obj" ]; then
  "$build/bench/orlim-make-wrap-pair" --base "$work/base.obj" --scan "$work/scan.obj"
fi

busy=()
stop_load() { for p in "${busy[@]+"${busy[@]}"}"; do kill "$p" 2> /dev/null || true; done; }
trap stop_load EXIT
for ((i = 0; i < load; ++i)); do
  (while :; do :; done) &
  busy+=($!)
done

harnesses=(after="$build/bench/orlim-wrap-bench")
[ -n "$before" ] && harnesses=(before="$before" "${harnesses[@]}")
for ((r = 1; r <= runs; ++r)); do
  for entry in "${harnesses[@]}"; do
    name=${entry%%=*}
    "${entry#*=}" --base "$work/base.obj" --scan "$work/scan.obj" --out "$work/$name-$r.obj" \
      --report "$work/$name-$r.json" > /dev/null
  done
done

python3 - "$work" "$runs" "${harnesses[@]}" << 'EOF'
import json, math, sys
work, runs, entries = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
names = [e.split("=", 1)[0] for e in entries]
phases = ["total", "wrapping", "factorisation", "normalEquations", "jacobian", "assembly",
          "closestPoints", "graphBuild", "scanTree", "load"]
best = {}
for name in names:
    reports = [json.load(open(f"{work}/{name}-{r}.json")) for r in range(1, runs + 1)]
    fastest = min(range(runs), key=lambda i: reports[i]["seconds"]["total"])
    best[name] = (fastest + 1, reports[fastest],
                  max(rep["peakMemoryBytes"] for rep in reports))
for name in names:
    run, rep, peak = best[name]
    s = rep["seconds"]
    print(f"{name}: fastest of {runs} runs (run {run})")
    for p in phases:
        print(f"  {p:16s} {s.get(p, float('nan')):8.2f} s")
    print(f"  {'peak memory':16s} {peak / 1e9:8.3f} GB")
if len(names) == 2:
    b, a = best["before"], best["after"]
    print(f"after / before: time {a[1]['seconds']['total'] / b[1]['seconds']['total']:.2f}x, "
          f"wrapping {a[1]['seconds']['wrapping'] / b[1]['seconds']['wrapping']:.2f}x, "
          f"peak memory {a[2] / b[2]:.2f}x")

    def vertices(path):
        out = []
        for line in open(path):
            if line.startswith("v "):
                out.append(tuple(map(float, line.split()[1:4])))
        return out
    ref = vertices(f"{work}/before-{b[0]}.obj")
    new = vertices(f"{work}/after-{a[0]}.obj")
    lo = [min(v[i] for v in ref) for i in range(3)]
    hi = [max(v[i] for v in ref) for i in range(3)]
    diagonal = math.dist(lo, hi)
    moved = max(math.dist(p, q) for p, q in zip(ref, new))
    print(f"largest vertex difference: {moved / diagonal:.3g} of the bounding-box diagonal")
EOF
