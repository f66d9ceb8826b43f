#!/usr/bin/env bash
# Installs what is missing, builds vorn and runs the whole test suite: once as built for
# use, once under AddressSanitizer and UndefinedBehaviorSanitizer. The window tests start their
# own Xvfb displays; they and the page tests run once, in the build for use.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
vorn_install_packages "${VORN_BUILD_PACKAGES[@]}" "${VORN_TEST_PACKAGES[@]}"
vorn_install_npm
jobs=$(nproc)

cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure

cmake -S . -B build-san -G Ninja -DVORN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-san -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-san -j "$jobs" --output-on-failure -LE 'stress|window|page'

if [ -f scripts/fuzz.sh ]; then bash scripts/fuzz.sh; fi
