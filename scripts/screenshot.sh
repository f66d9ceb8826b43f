#!/usr/bin/env bash
# Redraws docs/editor.png, the README's picture of the editor: the real vorn-editor window on a
# copy of examples/, in English, on the entity Garden's inside view, under a private Xvfb
# display. Run it after a change to the page; it needs build/vorn-editor (scripts/try.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/vorn-editor ] || { echo "screenshot.sh: no build/vorn-editor: run scripts/try.sh first" >&2; exit 1; }
. scripts/packages.sh
vorn_install_packages xvfb xauth xdotool imagemagick fonts-dejavu-core

scratch=$(mktemp -d)
xvfb="" editor=""
cleanup() {
  [ -z "$editor" ] || kill "$editor" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb takes a free display number itself and writes it down; it does not reset when its last
# client leaves, which would drop a client connecting at that moment.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do grep -q . "$scratch/display" && break; sleep 0.1; done
export DISPLAY=":$(tr -d '\n' <"$scratch/display")"
[ "$DISPLAY" != ":" ] || { echo "screenshot.sh: Xvfb did not start" >&2; exit 1; }

# A home of its own: nothing remembered from earlier runs, nothing remembered afterwards.
mkdir -p "$scratch/home" "$scratch/examples"
cp examples/*.csc "$scratch/examples/"
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" GSK_RENDERER=cairo \
  WEBKIT_DISABLE_DMABUF_RENDERER=1 build/vorn-editor --lang en --dir "$scratch/examples" Garden \
  >"$scratch/editor.log" 2>&1 &
editor=$!

window=""
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name '^vorn-editor: ' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$editor" 2>/dev/null || break
  sleep 0.2
done
[ -n "$window" ] || { cat "$scratch/editor.log"; echo "screenshot.sh: no editor window" >&2; exit 1; }

# settle FILE: saves the window once it is drawn (more than a few colours) and has stopped
# changing; the page draws its texts a moment after the window shows.
settle() {
  local before="" info
  for _ in $(seq 40); do
    import -window "$window" "$1"
    info=$(identify -format '%k %#' "$1")
    if [ "${info%% *}" -ge 20 ] && [ "${info#* }" = "$before" ]; then return 0; fi
    [ "${info%% *}" -ge 20 ] && before=${info#* }
    sleep 1.5
  done
  echo "screenshot.sh: the window never settled" >&2
  exit 1
}
settle "$scratch/outside.png"
# The "Inside view" switch at the top right of the 1200 x 800 window; then the pointer leaves.
xdotool mousemove --window "$window" 912 20 click 1 mousemove 1270 890
settle "$scratch/inside.png"
cmp -s "$scratch/outside.png" "$scratch/inside.png" && { echo "screenshot.sh: the inside view did not open" >&2; exit 1; }
mkdir -p docs
convert "$scratch/inside.png" -strip docs/editor.png
echo "docs/editor.png: $(identify -format '%wx%h' docs/editor.png), from the window on examples/"
