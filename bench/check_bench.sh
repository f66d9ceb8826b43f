#!/usr/bin/env bash
# Benchmarks of `vorn check` on generated documents (not a test: it measures and reports).
#   (a) one document of 10,000 and one of 100,000 lines: lines per second and peak resident
#       memory; targets: at least 500,000 lines per second, the cost per line at 100,000
#       lines within 1.5 times that at 10,000, peak memory under 40 times the document's
#       size plus 10 MB;
#   (b) a folder of 200 documents citing one another, each checked on its own as the editor
#       does (`vorn check --dir . NAME` from the folder): total time;
#   (c) no cited file opened more than once per pass of a check (two passes: imports, then
#       the citations of entities), counted with strace when it is there.
# Usage: bench/check_bench.sh [RUNS]   (best of RUNS timings, default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-release --target vorn >/dev/null
vorn="$PWD/build-release/vorn"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 bench/gen_docs.py single 10000 "$work/d10k.csc"
python3 bench/gen_docs.py single 100000 "$work/d100k.csc"
python3 bench/gen_docs.py folder 200 "$work/folder"

# Best elapsed seconds and the peak resident memory (KB) of that run.
measure() {
  local best="" mem=""
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o "$work/time" "$vorn" check "$1" >/dev/null || true
    read -r t m <"$work/time"
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a<b)}'; then best="$t"; mem="$m"; fi
  done
  echo "$best $mem"
}

status=0
declare -A perLine
for size in 10k 100k; do
  doc="$work/d$size.csc"
  lines=$(wc -l <"$doc")
  bytes=$(stat -c %s "$doc")
  read -r secs kb < <(measure "$doc")
  rate=$(awk -v l="$lines" -v s="$secs" 'BEGIN{ if (s <= 0) s = 0.005; printf "%d", l / s }')
  perLine[$size]=$(awk -v l="$lines" -v s="$secs" 'BEGIN{ if (s <= 0) s = 0.005; print s / l }')
  limit=$(( (40 * bytes + 10 * 1024 * 1024) / 1024 ))
  printf '(a) %s: %d lines, %d bytes: %.3f s, %d lines/s, peak %d KB (limit %d KB)\n' \
    "$size" "$lines" "$bytes" "$secs" "$rate" "$kb" "$limit"
  [ "$rate" -ge 500000 ] || { echo "    below 500,000 lines per second"; status=1; }
  [ "$kb" -lt "$limit" ] || { echo "    peak memory above the limit"; status=1; }
done
ratio=$(awk -v a="${perLine[100k]}" -v b="${perLine[10k]}" 'BEGIN{ printf "%.2f", a / b }')
echo "(a) cost per line at 100k / at 10k: $ratio (target at most 1.5)"
awk -v r="$ratio" 'BEGIN{exit !(r > 1.5)}' && status=1

start=$(date +%s.%N)
(cd "$work/folder" && for f in *.csc; do "$vorn" check --dir . "$f" >/dev/null || true; done)
end=$(date +%s.%N)
count=$(ls "$work/folder" | wc -l)
awk -v s="$start" -v e="$end" -v n="$count" \
  'BEGIN{ printf "(b) %d documents checked one by one: %.2f s in all, %.1f ms each\n", n, e - s, (e - s) * 1000 / n }'

if command -v strace >/dev/null; then
  (cd "$work/folder" && strace -f -e trace=openat -o "$work/trace" "$vorn" check --dir . Site50.csc >/dev/null || true)
  worst=$(grep -o '"[^"]*\.csc"' "$work/trace" | sort | uniq -c | sort -rn | head -1)
  echo "(c) most opens of one file in one check of Site50.csc: $worst (at most 2: one per pass)"
  n=$(echo "$worst" | awk '{print $1}')
  [ "${n:-0}" -le 2 ] || status=1
fi
exit $status
