#!/bin/sh
# Installs the pinned playwright-core for the page tests into a scratch folder of the build
# (never into the source tree); does nothing when that version is already there.
set -eu
dir=$1
want=1.66.0
have=$(node -p "require('$dir/node_modules/playwright-core/package.json').version" 2>/dev/null || true)
[ "$have" = "$want" ] && exit 0
mkdir -p "$dir"
npm install --prefix "$dir" --no-audit --no-fund "playwright-core@$want"
