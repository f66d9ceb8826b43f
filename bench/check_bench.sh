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

# Best elapsed seconds over the runs (timed to the microsecond) and the peak resident
# memory (KB) of the best run.
measure() {
  python3 - "$vorn" "$1" "$runs" <<'PY'
import os, subprocess, sys, time
vorn, doc, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
best = None
for _ in range(runs):
    start = time.perf_counter()
    child = subprocess.Popen([vorn, "check", doc], stdout=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    if best is None or elapsed < best[0]:
        best = (elapsed, usage.ru_maxrss)
print(f"{best[0]:.6f} {best[1]}")
PY
}

status=0
declare -A perLine
for size in 10k 100k; do
  doc="$work/d$size.csc"
  lines=$(wc -l <"$doc")
  bytes=$(stat -c %s "$doc")
  read -r secs kb < <(measure "$doc")
  rate=$(awk -v l="$lines" -v s="$secs" 'BEGIN{ printf "%d", l / s }')
  perLine[$size]=$(awk -v l="$lines" -v s="$secs" 'BEGIN{ print s / l }')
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
