#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while (FUZZ_SECONDS, default
# 30) from the seed inputs in tests/fuzz/corpus; any crash, hang or sanitizer report fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
vorn_install_packages "${VORN_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev
vorn_install_npm
seconds="${FUZZ_SECONDS:-30}"

CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVORN_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target fuzz_lex fuzz_json fuzz_check fuzz_round

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for name in lex json check round; do
  # The fuzzer adds what it finds to a scratch copy, never to the committed seeds.
  mkdir -p "$work/$name"
  cp tests/fuzz/corpus/"$name"/* "$work/$name/"
  echo "== fuzz_$name for ${seconds}s"
  ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ./build-fuzz/tests/fuzz/fuzz_"$name" -max_total_time="$seconds" -timeout=10 \
    -max_len=8192 -artifact_prefix="$work/" -print_final_stats=1 "$work/$name" 2>"$work/$name.log" \
    || { tail -n 60 "$work/$name.log"; echo "fuzz_$name failed"; exit 1; }
  grep -E "^stat::number_of_executed_runs|^Done" "$work/$name.log" || true
done
echo "fuzzing passed"
