#!/usr/bin/env bash
# Builds Orlim with AddressSanitizer and UndefinedBehaviorSanitizer in a build
# folder of its own and runs every test. GL and widget tests run on a virtual X
# display with Mesa's software renderer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh

build="$root/build-test"
jobs=$(nproc)
# A folder that an earlier version of this script configured for Make is made anew.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
# What keeps a clean build short on a few cores: Ninja, lld as the linker, line tables
# as the only debug information (enough for the sanitizers' reports), unity sources of
# up to 16 files (the headers of a batch are parsed and their inline code compiled once,
# which makes precompiled headers a loss), the tests' own sources at -O1, and the
# benchmarks compiled but not linked. A batch would hide a source that uses a class whose
# header it does not include: the sources changed lately start the batches or compile
# alone (ORLIM_CHECK_INCLUDES, see orlim_check_includes in cmake/Orlim.cmake).
# Not mold: Debian 12's mold (before 2.4) can start the read-only-after-relocation range
# at a thread-local block that ends a page, depending on the folder the tree sits in, and
# the loader then refuses the program ("cannot apply additional memory protection after
# relocation").
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLIM_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=lld" \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 -DORLIM_PRECOMPILE_HEADERS=OFF \
  -DORLIM_BENCHMARKS_COMPILE_ONLY=ON -DORLIM_TEST_CODE_O1=ON -DORLIM_CHECK_INCLUDES=ON
cmake --build "$build" -j "$jobs"

# GCC 12's sanitizer runtime takes a dynamic TLS block that happens to start at a certain
# offset in its page for an old glibc's block with a header, reads a length from the word
# before it, and the leak check's tracer then faults on exit ("Tracer caught signal 11")
# after every test has passed. Without the __tls_get_addr interceptor it keeps to the
# thread ranges glibc reports.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LIBGL_ALWAYS_SOFTWARE=1
export QT_QPA_PLATFORM=xcb
# The tests run several at a time; each solver keeps to one BLAS thread.
export OPENBLAS_NUM_THREADS=1

run_tests() {
  ctest --test-dir "$build" -j "$jobs" --timeout 900 --output-on-failure --no-tests=error "$@"
}
if command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$(declare -f run_tests); build='$build' jobs='$jobs' run_tests"
else
  echo "xvfb-run is missing: GL and widget tests run without a display and skip" >&2
  export QT_QPA_PLATFORM=offscreen
  run_tests
fi
