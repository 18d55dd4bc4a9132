#!/bin/sh
# The compiler launcher of the sources that orlim_check_includes (Orlim.cmake) compiles
# alone: runs the compile command given for the syntax only and leaves an empty object
# file behind, so that the build takes the source as done until it changes.
out=
previous=
for arg in "$@"; do
  [ "$previous" = "-o" ] && out=$arg
  previous=$arg
done
"$@" -fsyntax-only && : >"$out"
