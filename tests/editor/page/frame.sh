#!/bin/sh
# Runs one *.test.js file beside this script, whose tests node's test runner runs, after
# emptying the folder where it records the page's messages. Fails when a test fails and when
# none ran: node passes a run of no test at all.
# usage: frame.sh MESSAGES_FOLDER TEST_FILE
set -u
messages=$1
file=$2
out="$messages.tap"
rm -rf "$messages" "$out.rc" && mkdir -p "$messages" || exit 1
# The file run as a program, not through `node --test`, which reports a file of no test as one
# test passed. The report goes out as it comes, so that a run stopped by its time limit shows
# where it was.
{ node --test-reporter=tap "$file" 2>&1; echo $? >"$out.rc"; } | tee "$out"
rc=$(cat "$out.rc" 2>/dev/null || echo 1)
passed=$(sed -n 's/^# pass \([0-9][0-9]*\)$/\1/p' "$out")
[ "$rc" -eq 0 ] || exit "$rc"
if [ "${passed:-0}" -eq 0 ]; then
  echo "frame.sh: node ran no test in $file" >&2
  exit 1
fi
echo "frame.sh: $passed page tests of $(basename "$file") passed"
