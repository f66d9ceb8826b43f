#!/usr/bin/env bash
# Installs what is missing, builds vorn and checks the shipped example documents.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
vorn_install_packages "${VORN_BUILD_PACKAGES[@]}"
vorn_install_npm
cmake -S . -B build -G Ninja -DBUILD_TESTING=OFF >/dev/null
cmake --build build --target vorn
status=0
for f in examples/*.csc; do
  echo "== vorn check $f"
  ./build/vorn check --dir examples "$f" || status=$?
done
echo "(exit code of the last check with errors: $status; 1 means the document has errors)"
