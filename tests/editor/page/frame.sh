#!/bin/sh
# Runs every *.test.js file beside this script with node's test runner, after emptying the
# folder where they record the page's messages. Fails when a test fails and when none ran:
# node passes a run of no test at all.
# usage: frame.sh MESSAGES_FOLDER
set -u
messages=$1
dir=$(dirname "$0")
rm -rf "$messages" && mkdir -p "$messages" || exit 1
out="$messages.tap"
# The files by name: a folder given to node is searched by rules that differ between versions.
# The report goes out as it comes, so that a run stopped by its time limit shows where it was.
{ node --test --test-reporter=tap "$dir"/*.test.js 2>&1; echo $? >"$out.rc"; } | tee "$out"
rc=$(cat "$out.rc" 2>/dev/null || echo 1)
passed=$(sed -n 's/^# pass \([0-9][0-9]*\)$/\1/p' "$out")
[ "$rc" -eq 0 ] || exit "$rc"
if [ "${passed:-0}" -eq 0 ]; then
  echo "frame.sh: node --test ran no test in $dir" >&2
  exit 1
fi
echo "frame.sh: $passed page tests passed"
