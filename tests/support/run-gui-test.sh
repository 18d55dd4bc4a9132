#!/usr/bin/env bash
# Runs one GUI test executable. Under a loaded machine the virtual X server now
# and then refuses a new connection; only that case is tried again, every other
# failure counts at once.
set -u
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for attempt in 1 2 3; do
  "$@" > >(tee "$log") 2>&1
  status=$?
  wait
  if [ "$status" -eq 0 ] || ! grep -q 'could not connect to display' "$log"; then
    exit "$status"
  fi
  echo "run-gui-test: no connection to the X display (attempt $attempt of 3)" >&2
  sleep 2
done
exit "$status"
