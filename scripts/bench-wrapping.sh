#!/usr/bin/env bash
# Times the wrapping on the benchmark pair (a 10,242-vertex sphere onto a 499,002-vertex
# noisy bumpy ellipsoid, written by the project's own orlim-make-wrap-pair) with default
# parameters, and prints where the time goes, the peak memory and how far the result lies
# from a reference run.
#
#   scripts/bench-wrapping.sh [--runs N] [--load N] [--before HARNESS] [--build DIR]
#   scripts/bench-wrapping.sh --ladder [--before HARNESS] [--rungs "R ..."] [--load N]
#                             [--timeout S] [--memory-limit GB] [--build DIR] [--cpus LIST]
#
# --runs N          runs per harness (default 2); the fastest run is reported
# --load N          N busy processes beside the runs, as on a loaded machine
# --before HARNESS  an orlim-wrap-bench built from another revision, run alternately
#                   with this tree's; ratios and the largest vertex difference follow
# --build DIR       the Release build folder (default build-bench)
# --cpus LIST       runs and busy processes on these processors only (taskset -c LIST)
#
# --ladder runs bases of growing size, each once per harness, before and after
# in turn: icospheres of 2,562, 10,242, 40,962 and 163,842 vertices (rungs 4 to 7,
# the subdivisions) onto the benchmark pair's scan, and "head": the sample's base
# (orlim-make-sample) at 98 quads per cube edge, 57,626 vertices, onto its scan at
# 41, 10,088 vertices, both centred on the origin, so aligned. "face" and "face4": a real
# base onto a real scan, from ../shared/testdata/real-head (skipped when absent): the ICT
# face part (11,248 vertices) and the same surface subdivided once (44,786 vertices) onto
# the Lee Perry-Smith scan (8,844 vertices), placed by the similarity in
# ict_face_to_lps.json. Every run is capped
# by --timeout (default 900 s) and --memory-limit (default 12 GB of address space);
# a run that hits either is reported as such. Per rung: time, peak memory, and the
# distance of the wrapped vertices to the scan's surface (mean and 95th
# percentile, in thousandths of the scan's bounding-box diagonal), the conjugate-gradient
# iterations of all step solves, and the longest time between two progress reports.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=2
load=0
before=""
build="$root/build-bench"
ladder=0
rungs="4 5 6 7 head face face4"
cpus=""
timeout_seconds=900
memory_gb=12
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --load) load=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --ladder) ladder=1; shift ;;
    --rungs) rungs=$2; shift 2 ;;
    --timeout) timeout_seconds=$2; shift 2 ;;
    --memory-limit) memory_gb=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORLIM_BUILD_TESTS=OFF -DORLIM_BUILD_BENCHMARKS=ON > /dev/null
cmake --build "$build" -j 4 --target orlim-wrap-bench orlim-make-wrap-pair orlim-make-sample > /dev/null

pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
busy=()
stop_load() { for p in "${busy[@]+"${busy[@]}"}"; do kill "$p" 2> /dev/null || true; done; }
trap stop_load EXIT
for ((i = 0; i < load; ++i)); do
  "${pin[@]+"${pin[@]}"}" bash -c 'while :; do :; done' &
  busy+=($!)
done
testdata="$root/../shared/testdata/real-head"

if [ "$ladder" = 1 ]; then
  work="$build/wrap-ladder"
  mkdir -p "$work"
  after="$build/bench/orlim-wrap-bench"
  echo "machine: $(nproc) processors${cpus:+ (runs on $cpus)}, $load busy processes beside, load $(cut -d' ' -f1-3 /proc/loadavg)"
  for rung in $rungs; do
    alignment=()
    if [ "$rung" = face ] || [ "$rung" = face4 ]; then
      if [ ! -s "$testdata/lps_scan.obj" ]; then
        echo "  $rung: skipped, $testdata is absent" >&2
        continue
      fi
      [ "$rung" = face ] && base="$testdata/ict_face.obj" || base="$testdata/ict_face_subdivided.obj"
      scan="$testdata/lps_scan.obj"
      alignment=(--alignment "$testdata/ict_face_to_lps.json")
    elif [ "$rung" = head ]; then
      if [ ! -s "$work/head/exchange/Scan.GoZ" ]; then
        "$build/main/orlim-make-sample" --out "$work/head" --base-divisions 98 --scan-divisions 41 > /dev/null
      fi
      base="$work/head/exchange/Base.GoZ"
      scan="$work/head/exchange/Scan.GoZ"
    else
      base="$work/sphere-$rung.obj"
      scan="$work/scan.obj"
      if [ ! -s "$base" ] || [ ! -s "$scan" ]; then
        "$build/bench/orlim-make-wrap-pair" --subdivisions "$rung" --base "$base" --scan "$work/scan-new.obj" > /dev/null
        mv "$work/scan-new.obj" "$scan"
      fi
    fi
    harnesses=(after="$after")
    [ -n "$before" ] && harnesses=(before="$before" "${harnesses[@]}")
    for entry in "${harnesses[@]}"; do
      name=${entry%%=*}
      out="$work/$name-$rung"
      rm -f "$out.obj" "$out.json" "$out.distance.json" "$out.status"
      status=0
      (
        ulimit -v $((memory_gb * 1024 * 1024))
        exec "${pin[@]+"${pin[@]}"}" timeout "$timeout_seconds" "${entry#*=}" --base "$base" --scan "$scan" \
          "${alignment[@]+"${alignment[@]}"}" --out "$out.obj" --report "$out.json"
      ) > "$out.log" 2>&1 || status=$?
      echo "$status" > "$out.status"
      if [ "$status" = 0 ]; then
        "$after" --measure "$out.obj" --scan "$scan" "${alignment[@]+"${alignment[@]}"}" --report "$out.distance.json"
      fi
      echo "  $rung $name: exit $status, load $(cut -d' ' -f1 /proc/loadavg)" >&2
    done
  done
  python3 - "$work" "$timeout_seconds" "$memory_gb" $rungs << 'EOF'
import json, os, sys
work, timeout, memory, rungs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
names = {"4": "sphere 2,562", "5": "sphere 10,242", "6": "sphere 40,962", "7": "sphere 163,842",
         "head": "head 57,626", "face": "face 11,248", "face4": "face 44,786"}

def result(name, rung):
    path = f"{work}/{name}-{rung}"
    if not os.path.exists(path + ".status"):
        return None
    status = open(path + ".status").read().strip()
    if status != "0":
        why = {"124": f"timeout {timeout} s"}.get(status, f"failed (exit {status}; memory cap {memory} GB)")
        return {"failed": why}
    rep = json.load(open(path + ".json"))
    dist = json.load(open(path + ".distance.json"))
    return {"seconds": rep["seconds"]["total"], "peak": rep["peakMemoryBytes"] / 1e9,
            "mean": 1e3 * dist["meanDistance"] / dist["scanDiagonal"],
            "p95": 1e3 * dist["p95Distance"] / dist["scanDiagonal"],
            "cg": rep["seconds"].get("iterativeIterations", 0),
            "gap": rep.get("longestProgressGapSeconds", float("nan"))}

print(f"{'rung':16s} {'build':7s} {'time s':>8s} {'peak GB':>8s} {'mean':>7s} {'p95':>7s} {'CG its':>7s} {'gap s':>6s}"
      "  (distances: 1e-3 diagonal; gap: longest between progress reports)")
rows = {}
for rung in rungs:
    for name in ("before", "after"):
        r = result(name, rung)
        if r is None:
            continue
        rows[(name, rung)] = r
        label = names.get(rung, rung)
        if "failed" in r:
            print(f"{label:16s} {name:7s} {r['failed']}")
        else:
            print(f"{label:16s} {name:7s} {r['seconds']:8.1f} {r['peak']:8.3f} {r['mean']:7.3f} {r['p95']:7.3f}"
                  f" {r['cg']:7d} {r['gap']:6.1f}")
    b, a = rows.get(("before", rung)), rows.get(("after", rung))
    if b and a and "failed" not in b and "failed" not in a:
        print(f"{'':16s} {'a/b':7s} {a['seconds'] / b['seconds']:8.2f} {a['peak'] / b['peak']:8.2f} "
              f"{a['mean'] / b['mean']:7.3f} {a['p95'] / b['p95']:7.3f}")
for name in ("before", "after"):
    lo, hi = rows.get((name, "5")), rows.get((name, "7"))
    if lo and hi and "failed" not in lo and "failed" not in hi:
        print(f"{name}: time from 10,242 to 163,842 vertices grows {hi['seconds'] / lo['seconds']:.1f}x")
EOF
  exit 0
fi

work="$build/wrap-pair"
mkdir -p "$work"
if [ ! -s "$work/scan.obj" ]; then
  "$build/bench/orlim-make-wrap-pair" --base "$work/base.obj" --scan "$work/scan.obj"
fi


harnesses=(after="$build/bench/orlim-wrap-bench")
[ -n "$before" ] && harnesses=(before="$before" "${harnesses[@]}")
for ((r = 1; r <= runs; ++r)); do
  for entry in "${harnesses[@]}"; do
    name=${entry%%=*}
    "${pin[@]+"${pin[@]}"}" "${entry#*=}" --base "$work/base.obj" --scan "$work/scan.obj" --out "$work/$name-$r.obj" \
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
