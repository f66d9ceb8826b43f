#!/usr/bin/env bash
# Installs what is missing, builds vorn and runs the whole test suite: once as built for
# use, once under AddressSanitizer and UndefinedBehaviorSanitizer. The window tests start their
# own Xvfb displays; they, the page tests, the stress tests and the kill tables (a killed
# process reports nothing a sanitizer could add, and their runs cost three times as much there)
# run once, in the build for use, so the sanitizer build leaves the window program out.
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
# A test phase: ctest on one build folder, failing when it runs no test at all (a build folder
# configured without tests has none), then the number of tests it ran.
test_phase() {
  local name=$1 dir=$2
  shift 2
  phase "$name" ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error "$@" |
    tee "$dir/ctest.log"
  echo "== $name: $(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$dir/ctest.log") tests passed"
}

# The code of the default build (-O2) without its debug information, which takes a third of
# the compile time and no test reads. The same as scripts/try.sh builds, in the same folder; the
# tests are switched on whatever that folder's cache holds. Here every compiler warning is an
# error, so the build stays quiet: a warning fails the build, shown in its output, and the file
# is compiled again on the next run until it is mended (a build folder used before cannot hide
# it). Files try.sh compiled are compiled again for that.
phase "release configure" cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DBUILD_TESTING=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  >/dev/null
phase "release build" cmake --build build -j "$jobs"

# The sanitizer build is clang's: it compiles it in two thirds of gcc's time. -O1 keeps every
# sanitizer check and runs the suite far faster than -O0; line tables are enough for the
# reports' stack traces. Its warnings are errors too: clang finds some that gcc does not.
phase "sanitizer configure" env CXX=clang++ cmake -S . -B build-san -G Ninja -DVORN_SANITIZE=ON \
  -DVORN_WINDOW=OFF -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null

# On many cores the release tests leave most of them idle (their longest tests are scenarios
# run one step after another), so the sanitizer build runs beside them at the lowest priority,
# in a process group of its own that a failed run stops. On few cores the two run one after
# the other, so that no timed test shares its cores with a compile.
if [ "$jobs" -ge 6 ]; then
  setsid nice -n 19 cmake --build build-san -j "$jobs" >build-san/build.log 2>&1 &
  san_build=$!
  trap 'kill -- -"$san_build" 2>/dev/null || true' EXIT
  test_phase "release tests" build
  phase "sanitizer build (beside the release tests; its wall after them)" \
    wait "$san_build" || { tail -n 60 build-san/build.log; exit 1; }
  trap - EXIT
  tail -n 1 build-san/build.log
else
  test_phase "release tests" build
  phase "sanitizer build" cmake --build build-san -j "$jobs"
fi
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  test_phase "sanitizer tests" build-san -LE 'stress|window|page|kills'

phase "fuzz" bash scripts/fuzz.sh
