#!/usr/bin/env bash
# Benchmarks of `vorn check` on generated documents (not a test: it measures and reports).
# One run prints every figure side by side with its target, and exits 1 when one is missed.
#   (a) the peer: the Gherkin parser (npm @cucumber/gherkin, run by node) on a feature file
#       of 100,000 lines; `vorn check` of a document of as many lines takes at most 0.25
#       times its wall time, in at most 15 times the document's size plus 10 MB;
#   (b) text and JSON reports at 10,000, 100,000 and 1,000,000 lines: the JSON report takes
#       at most 1.3 times the text report's time and memory at every size, and the cost per
#       line at 1,000,000 lines is within 1.2 times that at 10,000, for both;
#   (c) growth on hard shapes, each at two sizes ten (or two) times apart, the cost per item
#       within 1.2 times: an entity of 2,000 and 20,000 parts (64 compositions), REDUCES TO
#       chains and circles of 3,000 and 6,000 extensions, chains of 10,000 and 100,000
#       DEFINEs each using the one before (at most 15 times the document's size in memory);
#   (d) start-up: checking a five-line document at most 2 times the cost of /bin/true;
#   (e) a folder of 200 documents citing one another, each checked on its own as the editor
#       does (`vorn check --dir . NAME` from the folder): total time;
#   (f) no cited file opened more than once per pass of a check (two passes: imports, then
#       the citations of entities), counted with strace when it is there.
# Times are the best of RUNS runs (default 3); memory is the peak resident size of that run.
# Usage: bench/check_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-release --target vorn >/dev/null
vorn="$PWD/build-release/vorn"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
gen() { python3 bench/gen_docs.py "$@"; }

# The peer parser lives in a scratch folder of its own, installed once.
peer="${VORN_BENCH_PEER:-${TMPDIR:-/tmp}/vorn-bench-gherkin}"
if [ ! -d "$peer/node_modules/@cucumber/gherkin" ]; then
  mkdir -p "$peer"
  (cd "$peer" && npm install --silent --no-audit --no-fund @cucumber/gherkin @cucumber/messages >/dev/null)
fi
cat >"$peer/parse.mjs" <<'JS'
import { readFileSync } from 'node:fs';
import { AstBuilder, GherkinClassicTokenMatcher, Parser } from '@cucumber/gherkin';
import { IdGenerator } from '@cucumber/messages';
const parser = new Parser(new AstBuilder(IdGenerator.incrementing()), new GherkinClassicTokenMatcher());
const doc = parser.parse(readFileSync(process.argv[2], 'utf8'));
if (!doc.feature) process.exit(1);
JS

# measure CMD...: the best wall time over the runs (seconds, to the microsecond) and the peak
# resident memory of that run (KB). Standard output goes nowhere.
measure() {
  python3 - "$runs" "$@" <<'PY'
import os, subprocess, sys, time
runs, cmd = int(sys.argv[1]), sys.argv[2:]
best = None
for _ in range(runs):
    start = time.perf_counter()
    child = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    if best is None or elapsed < best[0]:
        best = (elapsed, usage.ru_maxrss)
print(f"{best[0]:.6f} {best[1]}")
PY
}

status=0
# check WHAT VALUE OP LIMIT: prints the verdict and remembers a miss.
check() {
  if awk -v v="$2" -v l="$4" -v op="$3" 'BEGIN{ exit !((op == "<=") ? v <= l : v >= l) }'; then
    printf '      %-58s %10s %s %-10s met\n' "$1" "$2" "$3" "$4"
  else
    printf '      %-58s %10s %s %-10s NOT MET\n' "$1" "$2" "$3" "$4"
    status=1
  fi
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ printf "%.2f", a / b }'; }
mb() { awk -v k="$1" 'BEGIN{ printf "%.1f", k / 1024 }'; }

echo "(a) the peer at 100,000 lines"
gen feature 100000 "$work/peer.feature"
gen single 100000 "$work/d100000.csc"
read -r psecs pkb < <(measure node "$peer/parse.mjs" "$work/peer.feature")
read -r vsecs vkb < <(measure "$vorn" check "$work/d100000.csc")
bytes=$(stat -c %s "$work/d100000.csc")
printf '    gherkin: %.3f s, %s MB;  vorn check: %.3f s, %s MB  (document %s MB)\n' \
  "$psecs" "$(mb "$pkb")" "$vsecs" "$(mb "$vkb")" "$(mb $((bytes / 1024)))"
check "vorn time / gherkin time" "$(ratio "$vsecs" "$psecs")" "<=" 0.25
check "peak MB (limit 15 x size + 10 MB)" "$(mb "$vkb")" "<=" \
  "$(awk -v b="$bytes" 'BEGIN{ printf "%.1f", (15 * b + 10485760) / 1048576 }')"

echo "(b) text and JSON reports"
declare -A tsec tkb jsec jkb
for lines in 10000 100000 1000000; do
  doc="$work/d$lines.csc"
  [ -f "$doc" ] || gen single "$lines" "$doc"
  read -r tsec[$lines] tkb[$lines] < <(measure "$vorn" check "$doc")
  read -r jsec[$lines] jkb[$lines] < <(measure "$vorn" check --json "$doc")
  printf '    %7d lines: text %.3f s %7s MB (%d lines/s);  json %.3f s %7s MB\n' "$lines" \
    "${tsec[$lines]}" "$(mb "${tkb[$lines]}")" \
    "$(awk -v l="$lines" -v s="${tsec[$lines]}" 'BEGIN{ printf "%d", l / s }')" \
    "${jsec[$lines]}" "$(mb "${jkb[$lines]}")"
  check "json / text time at $lines lines" "$(ratio "${jsec[$lines]}" "${tsec[$lines]}")" "<=" 1.3
  check "json / text memory at $lines lines" "$(ratio "${jkb[$lines]}" "${tkb[$lines]}")" "<=" 1.3
done
check "text: cost per line at 1,000,000 / at 10,000" \
  "$(ratio "$(ratio "${tsec[1000000]}" 100)" "${tsec[10000]}")" "<=" 1.2
check "json: cost per line at 1,000,000 / at 10,000" \
  "$(ratio "$(ratio "${jsec[1000000]}" 100)" "${jsec[10000]}")" "<=" 1.2
rm -f "$work/d1000000.csc"

echo "(c) growth on hard shapes"
# grow KIND SMALL LARGE LABEL: times both sizes and compares the cost per item.
grow() {
  gen "$1" "$2" "$work/$1-$2.csc"
  gen "$1" "$3" "$work/$1-$3.csc"
  read -r s1 k1 < <(measure "$vorn" check "$work/$1-$2.csc")
  read -r s2 k2 < <(measure "$vorn" check "$work/$1-$3.csc")
  printf '    %s: %d in %.3f s %s MB;  %d in %.3f s %s MB\n' "$4" "$2" "$s1" "$(mb "$k1")" \
    "$3" "$s2" "$(mb "$k2")"
  check "$4: cost per item at $3 / at $2" \
    "$(awk -v a="$s1" -v b="$s2" -v n="$2" -v m="$3" 'BEGIN{ printf "%.2f", (b / m) / (a / n) }')" \
    "<=" 1.2
  large_kb=$k2
}
grow entity 2000 20000 "entity parts"
grow chain 3000 6000 "REDUCES TO chain"
grow circle 3000 6000 "REDUCES TO circle"
grow defines 10000 100000 "DEFINE chain"
bytes=$(stat -c %s "$work/defines-100000.csc")
check "DEFINE chain of 100,000: peak MB (limit 15 x size)" "$(mb "$large_kb")" "<=" \
  "$(awk -v b="$bytes" 'BEGIN{ printf "%.1f", 15 * b / 1048576 }')"

echo "(d) start-up"
gen tiny 0 "$work/tiny.csc"
read -r usecs < <(python3 - "$vorn" "$work/tiny.csc" <<'PY'
import os, sys, time
vorn, doc = sys.argv[1], sys.argv[2]
def best(cmd, n=300, rounds=5):
    # posix_spawn straight from here: as little of our own cost as can be around each run.
    null = [(os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0)]
    out = []
    for _ in range(rounds):
        start = time.perf_counter()
        for _ in range(n):
            os.waitpid(os.posix_spawn(cmd[0], cmd, os.environ, file_actions=null), 0)
        out.append((time.perf_counter() - start) / n)
    return min(out)
t = best(["/bin/true"])
v = best([vorn, "check", doc])
print(f"{v * 1000:.3f} {t * 1000:.3f}")
PY
)
read -r vms tms <<<"$usecs"
printf '    vorn check of 5 lines: %.3f ms;  /bin/true: %.3f ms (each through fork and exec)\n' "$vms" "$tms"
check "start-up / /bin/true" "$(ratio "$vms" "$tms")" "<=" 2

echo "(e) 200 documents checked one process per file"
gen folder 200 "$work/folder"
start=$(date +%s.%N)
(cd "$work/folder" && for f in *.csc; do "$vorn" check --dir . "$f" >/dev/null || true; done)
end=$(date +%s.%N)
count=$(ls "$work/folder" | wc -l)
awk -v s="$start" -v e="$end" -v n="$count" \
  'BEGIN{ printf "    %d documents: %.3f s in all, %.2f ms each\n", n, e - s, (e - s) * 1000 / n }'

if command -v strace >/dev/null; then
  echo "(f) opens of cited files"
  (cd "$work/folder" && strace -f -e trace=openat -o "$work/trace" "$vorn" check --dir . Site50.csc >/dev/null || true)
  worst=$(grep -o '"[^"]*\.csc"' "$work/trace" | sort | uniq -c | sort -rn | head -1 | awk '{print $1}')
  check "most opens of one file in one check of Site50.csc" "${worst:-0}" "<=" 2
fi
exit $status
