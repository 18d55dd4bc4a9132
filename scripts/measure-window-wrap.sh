#!/usr/bin/env bash
# Wraps one exchange set-up twice, headless (orlim-exchange-run) and in the window (orlim
# on a virtual display, driven as a user drives it), and prints how the window compares:
# wall time, peak memory, processor time and the longest stand-still of the status line
# as it shows on screen.
#
#   scripts/measure-window-wrap.sh [--setups "head face"] [--runs N] [--cpus LIST]
#                                  [--load N] [--screen WxH] [--before DIR] [--build DIR]
#                                  [--keep-shots]
#
# --setups LIST  head: the sample's base at 98 quads per cube edge (57,626 vertices) onto
#                its scan at 41 (orlim-make-sample); face: the ICT face subdivided once
#                (44,786 vertices) placed by the similarity in ict_face_to_lps.json onto
#                the Lee Perry-Smith scan, from ../shared/testdata/real-head (skipped when
#                the folder is absent), written as GoZ files by orlim-make-sample --base-obj
# --runs N       headless and window runs per set-up, in turn (default 1); all are listed
# --cpus LIST    the runs on these processors only (taskset -c LIST)
# --load N       N busy processes beside the runs (on the same processors), as on a
#                loaded machine
# --screen WxH   the virtual display's size, with the window moved to its corner and
#                stretched over it, as on a large monitor (drawing costs grow with the
#                pixels); by default 1280x1024 with the window at its own size
# --before DIR   a folder with orlim and orlim-exchange-run built from another revision,
#                measured in turn with this tree's
# --build DIR    the Release build folder (default build-window)
# --keep-shots   keeps a screenshot of the window every 10 s of each window run
#
# The window run: the program is copied into the set-up's application folder (it reads
# the host's files beside itself), started on its own Xvfb display, the wizard's next
# page is asked for with the steps bar's shortcut (Alt+Right) and "Start Wrapping" is
# clicked with xdotool at its place at UI scale 1. No point pairs are placed: the page
# wraps the whole base mesh without them, as the headless run does. The wrapping has
# ended when the page's "finished" box opens. Every 0.3 s the script reads the process's
# peak resident memory (VmHWM), its processor time and a screen grab (xwd) of the status
# line (the text and the thin bar under it); the stand-still is the longest time between
# two grabs that differ. The headless run's wrap time is from its "Building nodes" line
# to its "Wrapping done" line, the window's from the click to the box: both are the
# request, the graph levels and the fit.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-window"
setups="head face"
runs=1
cpus=""
load=0
screen=""
before=""
keep_shots=0
while [ $# -gt 0 ]; do
  case "$1" in
    --setups) setups=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --load) load=$2; shift 2 ;;
    --screen) screen=$2; shift 2 ;;
    --before) before=$(cd "$2" && pwd); shift 2 ;;
    --build) build=$2; shift 2 ;;
    --keep-shots) keep_shots=1; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
for tool in Xvfb xdotool xwd python3; do
  command -v "$tool" > /dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done

nice -n 10 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORLIM_BUILD_TESTS=OFF \
  -DORLIM_BUILD_BENCHMARKS=ON > /dev/null
nice -n 10 cmake --build "$build" -j 4 --target orlim orlim-exchange-run orlim-make-sample > /dev/null

work="$build/window-wrap"
mkdir -p "$work"
testdata="$root/../shared/testdata/real-head"
chosen=()
for setup in $setups; do
  template="$work/$setup-template"
  case "$setup" in
    head)
      if [ ! -s "$template/exchange/Scan.GoZ" ]; then
        "$build/main/orlim-make-sample" --out "$template" --base-divisions 98 --scan-divisions 41 > /dev/null
      fi
      ;;
    face)
      if [ ! -s "$testdata/lps_scan.obj" ]; then
        echo "face: skipped, $testdata is absent" >&2
        continue
      fi
      if [ ! -s "$template/exchange/Scan.GoZ" ]; then
        "$build/main/orlim-make-sample" --out "$template" --base-obj "$testdata/ict_face_subdivided.obj" \
          --base-matrix "$testdata/ict_face_to_lps.json" --scan-obj "$testdata/lps_scan.obj" > /dev/null
      fi
      ;;
    *) echo "unknown set-up $setup" >&2; exit 2 ;;
  esac
  chosen+=("$setup")
done
[ ${#chosen[@]} -gt 0 ] || { echo "no set-up to measure" >&2; exit 1; }

# A display of its own: the first free number from 90 on.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 "${screen:-1280x1024}x24" -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
busy=()
stop() { for p in "$xvfb" "${busy[@]+"${busy[@]}"}"; do kill "$p" 2> /dev/null || true; done; }
trap stop EXIT
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
for ((i = 0; i < load; ++i)); do
  "${pin[@]+"${pin[@]}"}" bash -c 'while :; do :; done' &
  busy+=($!)
done
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

builds=("after=$build/main")
[ -n "$before" ] && builds=("before=$before" "${builds[@]}")
echo "machine: $(nproc) processors${cpus:+ (runs on $cpus)}, $load busy processes beside, load $(cut -d' ' -f1-3 /proc/loadavg), display ${screen:-1280x1024}"
DISPLAY=":$display" LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb python3 - "$work" "$runs" "$cpus" "$keep_shots" \
  "$xvfb" "$screen" "${chosen[*]}" "${builds[@]}" << 'EOF'
import hashlib, os, re, shutil, struct, subprocess, sys, threading, time, zlib

work, runs, cpus, keep_shots, xvfb_pid = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4] == "1", sys.argv[5]
screen = sys.argv[6]
setups = sys.argv[7].split()
builds = [entry.split("=", 1) for entry in sys.argv[8:]]
pin = ["taskset", "-c", cpus] if cpus else []
tick = os.sysconf("SC_CLK_TCK")
period = 0.3

# At UI scale 1, relative to the main window: the status line (text and bar) and the
# "Start Wrapping" button of the wrapping page.
status_rows = (44, 76)
start_button = (61, 86)


def cpu_seconds(pid, task=None):
    path = f"/proc/{pid}/task/{task}/stat" if task else f"/proc/{pid}/stat"
    fields = open(path).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick


def status_bytes(pid, key):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(key + ":"):
            return int(line.split()[1]) * 1024
    return 0


def peak_bytes(pid):
    return status_bytes(pid, "VmHWM")


def resident_bytes(pid):
    return status_bytes(pid, "VmRSS")


def threads(pid):
    result = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            name = open(f"/proc/{pid}/task/{task}/comm").read().strip()
            result[task] = (name, cpu_seconds(pid, task))
        except OSError:
            pass
    return result


def fresh_setup(setup, name):
    target = f"{work}/{setup}-{name}"
    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(f"{work}/{setup}-template", target)
    # The description file names the exchange folder by its absolute path.
    with open(f"{target}/app/TempDirPath.txt", "w") as f:
        f.write(f"{target}/exchange/\n")
    return target


def headless(tool, setup, name):
    folder = fresh_setup(setup, name)
    started = time.monotonic()
    process = subprocess.Popen(pin + [tool, "--app-dir", f"{folder}/app"], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, bufsize=1)
    lines = []
    cpu = {}
    resident = {}

    def read():
        for line in process.stdout:
            lines.append((time.monotonic() - started, line.rstrip("\n")))
            for mark in ("Building nodes", "Wrapping done", "Mean distance"):
                if line.startswith(mark) and mark not in cpu:
                    cpu[mark] = cpu_seconds(process.pid)
                    resident[mark] = resident_bytes(process.pid)

    reader = threading.Thread(target=read)
    reader.start()
    _, status, usage = os.wait4(process.pid, 0)
    reader.join()
    with open(f"{folder}/headless.log", "w") as log:
        log.writelines(f"{t:8.2f} {text}\n" for t, text in lines)
    if status != 0:
        return {"failed": f"exit status {status >> 8}, see {folder}/headless.log"}
    begin = next((t for t, text in lines if text.startswith("Building nodes")), None)
    end = next((t for t, text in lines if text.startswith("Wrapping done")), None)
    if end is None:
        # Builds without that line: the closing distance line, after the save.
        end = next((t for t, text in lines if text.startswith("Mean distance")), None)
    if begin is None or end is None:
        return {"failed": f"no wrapping lines, see {folder}/headless.log"}
    times = [t for t, _ in lines if begin <= t <= end]
    gaps = [b - a for a, b in zip(times, times[1:])]
    wrapping_cpu = cpu.get("Wrapping done", cpu.get("Mean distance", 0.0)) - cpu.get("Building nodes", 0.0)
    return {"seconds": end - begin, "peak": usage.ru_maxrss * 1024, "cpu": wrapping_cpu,
            "gap": max(gaps, default=0.0), "process": time.monotonic() - started, "residentAtStart": resident.get("Building nodes", 0)}


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True).stdout.split()


def window_geometry(window):
    out = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    value = lambda key: int(re.search(key + r":\s+(-?\d+)", out).group(1))
    return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")


def grab():
    data = subprocess.run(["xwd", "-root", "-silent"], capture_output=True).stdout
    header = struct.unpack(">25I", data[:100])
    width, height, bits, line = header[4], header[5], header[11], header[12]
    return width, height, bits // 8, line, data[header[0] + header[19] * 12:]


def crop(image, x, y, w, h):
    width, height, step, line, pixels = image
    rows = []
    for row in range(max(y, 0), min(y + h, height)):
        start = row * line + max(x, 0) * step
        rows.append(pixels[start:start + min(w, width - x) * step])
    return rows


def save_png(image, box, path):
    x, y, w, h = box
    _, _, step, _, _ = image
    raw = b""
    for row in crop(image, x, y, w, h):
        raw += b"\0" + b"".join(bytes((row[i + 2], row[i + 1], row[i])) for i in range(0, len(row), step))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    return None


def window(program, setup, name):
    folder = fresh_setup(setup, name)
    shutil.copy2(program, f"{folder}/app/orlim")
    log = open(f"{folder}/window.log", "w")
    process = subprocess.Popen(pin + [f"{folder}/app/orlim"], stdout=log, stderr=subprocess.STDOUT)
    pid = process.pid
    try:
        def main_window():
            for w in xdotool("search", "--onlyvisible", "--pid", str(pid), "--name", "^Orlim$"):
                if window_geometry(w)[2] >= 800:  # not the splash screen
                    return w
            return None

        main = wait_for(main_window, 300)
        if not main:
            return {"failed": f"no window, see {folder}/window.log"}
        # Loaded and drawn once the process stays idle for a second.
        last = cpu_seconds(pid)
        while True:
            time.sleep(1.0)
            now = cpu_seconds(pid)
            if now - last < 0.2:
                break
            last = now
        if screen:
            width, height = screen.split("x")
            subprocess.run(["xdotool", "windowmove", main, "0", "0", "windowsize", main, width, height])
            time.sleep(2.0)
        wx, wy, ww, wh = window_geometry(main)
        status_box = (wx, wy + status_rows[0], ww, status_rows[1] - status_rows[0])
        visible_before = set(xdotool("search", "--onlyvisible", "--name", "^Orlim"))
        subprocess.run(["xdotool", "windowfocus", "--sync", main], capture_output=True)
        subprocess.run(["xdotool", "mousemove", str(wx + ww // 2), str(wy + wh // 2), "key", "alt+Right"])
        time.sleep(2.0)
        idle = b"".join(crop(grab(), *status_box))
        subprocess.run(["xdotool", "mousemove", str(wx + start_button[0]), str(wy + start_button[1]), "click", "1"])
        clicked = time.monotonic()
        cpu_at_click = cpu_seconds(pid)
        threads_at_click = threads(pid)
        resident_at_click = resident_bytes(pid)
        server_at_click = cpu_seconds(xvfb_pid)
        subprocess.run(["xdotool", "mousemove", "0", "0"])
        samples = []
        shots = 0
        ended = None
        while ended is None:
            image = grab()
            t = time.monotonic() - clicked
            samples.append((t, hashlib.sha1(b"".join(crop(image, *status_box))).hexdigest()))
            if keep_shots and t >= 10 * shots:
                save_png(image, (wx, wy, ww, wh), f"{folder}/window-{shots * 10:04d}s.png")
                shots += 1
            if process.poll() is not None:
                return {"failed": f"the window ended, see {folder}/window.log"}
            if t > 5 and samples[0][1] == hashlib.sha1(idle).hexdigest() and len({h for _, h in samples}) == 1:
                return {"failed": "the click did not start the wrapping"}
            if set(xdotool("search", "--onlyvisible", "--name", "^Orlim")) - visible_before:
                ended = t
                break
            time.sleep(max(0.0, period - (time.monotonic() - clicked - t)))
        # Processor time during the wrap of the threads alive at its end, by kind (the
        # worker and its OpenMP team have ended with it: the rest of the total is theirs).
        spent = {}
        for task, (name, seconds) in threads(pid).items():
            kind = "GUI" if task == str(pid) else re.sub(r"[-0-9]+$", "", name)
            spent[kind] = spent.get(kind, 0.0) + seconds - threads_at_click.get(task, (name, 0.0))[1]
        result = {"seconds": ended, "peak": peak_bytes(pid), "cpu": cpu_seconds(pid) - cpu_at_click,
                  "spent": spent, "peakAtClick": resident_at_click, "server": cpu_seconds(xvfb_pid) - server_at_click}
        save_png(grab(), (wx, wy, ww, wh), f"{folder}/window-end.png")
        changes = [t for (t, h), (_, g) in zip(samples[1:], samples) if h != g]
        marks = [0.0] + changes + [ended]
        result["gap"], result["gapFrom"] = max((b - a, a) for a, b in zip(marks, marks[1:]))
        result["changes"] = len(changes)
        return result
    finally:
        process.kill()
        process.wait()
        log.close()


def gb(value):
    return value / 1e9


results = []
for setup in setups:
    for run in range(1, runs + 1):
        for name, folder in builds:
            tag = f"{name}-{run}"
            h = headless(f"{folder}/orlim-exchange-run", setup, f"{tag}-headless")
            w = window(f"{folder}/orlim", setup, f"{tag}-window")
            results.append((setup, tag, h, w))
            print(f"  {setup} {tag}: done, load {open('/proc/loadavg').read().split()[0]}", file=sys.stderr)

print(f"{'set-up':7s} {'build':9s} {'run':8s} {'wrap s':>7s} {'peak GB':>8s} {'CPU s':>7s} {'still s':>8s}"
      "  (still: longest stand-still of the progress display)")
for setup, tag, h, w in results:
    for label, r in (("headless", h), ("window", w)):
        if "failed" in r:
            print(f"{setup:7s} {tag:9s} {label:8s} {r['failed']}")
        else:
            print(f"{setup:7s} {tag:9s} {label:8s} {r['seconds']:7.1f} {gb(r['peak']):8.3f} {r['cpu']:7.1f}"
                  f" {r['gap']:8.1f}")
    if "failed" not in h and "failed" not in w:
        print(f"{setup:7s} {tag:9s} {'w/h':8s} {w['seconds'] / h['seconds']:7.2f} {w['peak'] / h['peak']:8.2f}"
              f" {w['cpu'] / h['cpu']:7.2f}")
        spent = sorted(w["spent"].items(), key=lambda item: -item[1])
        print(f"{'':26s} resident at the start: headless {gb(h['residentAtStart']):.3f} GB, window"
              f" {gb(w['peakAtClick']):.3f} GB; {w['changes']} changes of the status line, the longest"
              f" stand-still from {w['gapFrom']:.1f} s after the click; window CPU s during the"
              f" wrap: " + ", ".join(f"{kind} {seconds:.1f}" for kind, seconds in spent if seconds >= 0.05)
              + f", the ended worker threads {w['cpu'] - sum(w['spent'].values()):.1f}; X server {w['server']:.1f}")
EOF
