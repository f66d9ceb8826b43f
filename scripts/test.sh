#!/usr/bin/env bash
# Installs what is missing, builds vorn and runs the whole test suite: once as built for
# use, once under AddressSanitizer and UndefinedBehaviorSanitizer. The window tests start their
# own Xvfb displays; they, the page tests and the stress tests run once, in the build for use,
# so the sanitizer build leaves the window program out.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
vorn_install_packages "${VORN_BUILD_PACKAGES[@]}" "${VORN_TEST_PACKAGES[@]}"
vorn_install_npm
jobs=$(nproc)
# Each phase prints its wall and CPU seconds (user+system of everything it started).
phase() {
  local name=$1
  shift
  TIMEFORMAT="== $name: %0R s wall, %0U s user, %0S s sys"
  time "$@"
}

# The code of the default build (-O2) without its debug information, which takes a third of
# the compile time and no test reads.
phase "release configure" cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
phase "release build" cmake --build build -j "$jobs"
phase "release tests" ctest --test-dir build -j "$jobs" --output-on-failure

# -O1 keeps every sanitizer check and runs the suite far faster than -O0; line tables are
# enough for the reports' stack traces.
phase "sanitizer configure" cmake -S . -B build-san -G Ninja -DVORN_SANITIZE=ON -DVORN_WINDOW=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" >/dev/null
phase "sanitizer build" cmake --build build-san -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  phase "sanitizer tests" ctest --test-dir build-san -j "$jobs" --output-on-failure -LE 'stress|window|page'

if [ -f scripts/fuzz.sh ]; then phase "fuzz" bash scripts/fuzz.sh; fi
