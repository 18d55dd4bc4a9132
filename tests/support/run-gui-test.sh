#!/usr/bin/env bash
# Runs one GUI test executable on a virtual X display of its own, started for it
# and ended with it. GUI test executables run side by side; on one shared display
# a window one of them shows takes the keyboard focus from another's box, and
# input sent through the X server lands in whichever program's window lies on top
# at that point of the screen. Without Xvfb the executable runs on the display
# (or platform) it is given.
#
# With ORLIM_COMPOSITOR=1 a compositing manager (xcompmgr) runs on that display, so
# translucent windows show as on most desktops; the variable stays set for the tests,
# which check that the display gives what was asked (0 when the runner started a
# display without one).
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
  exec "$@"
fi
compositor=${ORLIM_COMPOSITOR:-0}
if [ "$compositor" = 1 ] && ! command -v xcompmgr >/dev/null 2>&1; then
  echo "run-gui-test: ORLIM_COMPOSITOR=1 asks for xcompmgr, which is not installed" >&2
  exit 1
fi
dir=$(mktemp -d)
server=
manager=
cleanup() {
  if [ -n "$manager" ]; then
    kill "$manager" 2>/dev/null
    wait "$manager" 2>/dev/null
  fi
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkfifo "$dir/display"
# The server writes its display number once it accepts connections; it does not
# reset when its last client leaves, so a connection is never refused meanwhile.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/server.log" &
server=$!
number=
read -r number <"$dir/display"
if [ -z "$number" ]; then
  echo "run-gui-test: the virtual X server did not start" >&2
  cat "$dir/server.log" >&2
  exit 1
fi
if [ "$compositor" = 1 ]; then
  # The tests wait until the manager has taken the display's compositing selection.
  DISPLAY=":$number" xcompmgr 2>"$dir/manager.log" &
  manager=$!
fi
DISPLAY=":$number" ORLIM_COMPOSITOR=$compositor "$@"
