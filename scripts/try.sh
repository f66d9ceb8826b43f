#!/usr/bin/env bash
# A first look: installs what is missing, builds vorn and vorn-editor, checks the example
# documents and says how to open them in the editor and what vorn refine does here. One line
# per step; each step's own output is kept in a file under build/ and shown when it fails.
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
. scripts/packages.sh
vorn_install_packages "${VORN_BUILD_PACKAGES[@]}"
vorn_install_npm

# step TEXT LOG COMMAND...: says what it does, runs the command into LOG and says how long it
# took, or shows LOG when it fails.
step() {
  local text=$1 log=$2 start=$SECONDS
  shift 2
  printf '== %s ... ' "$text"
  if ! "$@" >"$log" 2>&1; then
    echo "failed"
    tail -n 60 "$log"
    echo "failed: $text (the whole output is in $log)" >&2
    exit 1
  fi
  echo "$((SECONDS - start)) s"
}

mkdir -p build
# The build that scripts/test.sh makes, in the same folder; no tests here (GoogleTest comes
# with the test packages). A warning is no error here even where test.sh made it one: a newer
# compiler's new warning must not stop a build for use.
step "configuring build/ (the first time, npm fetches the editor's webview library)" build/configure.log \
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DBUILD_TESTING=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF
step "building vorn and vorn-editor" build/build.log \
  cmake --build build -j "$(nproc)" --target vorn vorn-editor

status=0
for f in examples/*.csc; do
  echo "== vorn check $f"
  ./build/vorn check --dir examples "$f" || status=$?
done
echo "(exit code of the last check with errors: $status; 1 means the document has errors)"

echo
echo "== the editor on the examples (it needs a display), the entity Garden first:"
echo "  $here/build/vorn-editor --dir $here/examples Garden"
echo "== vorn refine asks the model program claude (Claude Code):"
echo "  $here/build/vorn refine $here/examples/Pump.csc"
if command -v claude >/dev/null 2>&1 || [ -x "$HOME/.local/bin/claude" ]; then
  echo "  (claude is installed here: the command above starts a round and asks you on the console)"
else
  # Run for real: without claude the round stops before any question and writes no document.
  # The call log goes into build/ instead of ~/.local/state/vorn.
  echo "  claude is not installed here; this is what that command does then:"
  code=0
  said=$(VORN_REGISTRO="$here/build/try-calls.tsv" ./build/vorn refine examples/Pump.csc </dev/null 2>&1) ||
    code=$?
  echo "$said" | sed 's/^/    /'
  echo "  (exit code $code; examples/Pump.csc is unchanged)"
fi
