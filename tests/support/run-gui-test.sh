#!/usr/bin/env bash
# Runs one GUI test executable on a virtual X display of its own, started for it
# and ended with it. GUI test executables run side by side; on one shared display
# a window one of them shows takes the keyboard focus from another's box, and
# input sent through the X server lands in whichever program's window lies on top
# at that point of the screen. Without Xvfb the executable runs on the display
# (or platform) it is given.
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
  exec "$@"
fi
dir=$(mktemp -d)
server=
cleanup() {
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
DISPLAY=":$number" "$@"
