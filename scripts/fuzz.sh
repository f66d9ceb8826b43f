#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while (FUZZ_SECONDS, default
# 30) from the seed inputs in tests/fuzz/corpus, as many at once as there are cores; any
# crash, hang or sanitizer report fails. FUZZ_BUILD names a build folder that has them built
# already (configured with -DVORN_FUZZ=ON by clang); without it they are built in build-fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-30}"
targets=(lex json check round)
build="${FUZZ_BUILD:-}"

if [ -z "$build" ]; then
  . scripts/packages.sh
  vorn_install_packages "${VORN_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev
  # Only the tool's library and the fuzz targets: no window, no tests. -O1 with line tables
  # is the usual fuzzing build: quick to compile, fast to run, stack traces with lines.
  build=build-fuzz
  CXX=clang++ cmake -S . -B "$build" -G Ninja -DVORN_FUZZ=ON -DBUILD_TESTING=OFF -DVORN_WINDOW=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" >/dev/null
  cmake --build "$build" --target "${targets[@]/#/fuzz_}"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Each run leaves its exit code in NAME.rc beside its log.
fuzz_one() {
  local name=$1 rc=0
  # The fuzzer adds what it finds to a scratch copy, never to the committed seeds.
  mkdir -p "$work/$name"
  cp tests/fuzz/corpus/"$name"/* "$work/$name/"
  ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build"/tests/fuzz/fuzz_"$name" -max_total_time="$seconds" -timeout=10 \
    -max_len=8192 -artifact_prefix="$work/$name-" -print_final_stats=1 "$work/$name" \
    2>"$work/$name.log" || rc=$?
  echo "$rc" >"$work/$name.rc"
}
for name in "${targets[@]}"; do
  # Never more fuzzers than cores, so each gets its seconds of a whole core.
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  echo "== fuzz_$name for ${seconds}s"
  fuzz_one "$name" &
done
wait
failed=0
for name in "${targets[@]}"; do
  if [ "$(cat "$work/$name.rc")" = 0 ]; then
    echo "== fuzz_$name passed"
    grep -E "^stat::number_of_executed_runs|^Done" "$work/$name.log" || true
  else
    tail -n 60 "$work/$name.log"; echo "fuzz_$name failed"; failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "fuzzing passed"
