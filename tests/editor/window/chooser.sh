#!/usr/bin/env bash
# The start's folder chooser and error box on a real display (a private Xvfb):
# cancelling the chooser ends with 0 and no message; choosing remembers the folder; a
# start error waits in its box and ends with 2 once dismissed.
#   chooser.sh VORN_EDITOR
set -euo pipefail
editor=${1:?usage: chooser.sh VORN_EDITOR}
if [ -z "${VORN_TEST_XVFB:-}" ]; then
  # -r: no autorepeat, which a late key release on a busy machine would set off. -noreset: a
  # client that connects while the server resets after its last client left is dropped.
  VORN_TEST_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24 -r -noreset" "$0" "$@"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorn-edwin-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME=$scratch/config HOME=$scratch/home GSETTINGS_BACKEND=memory
export GSK_RENDERER=cairo
unset VORN_LANG LC_ALL LC_MESSAGES LANG
mkdir -p "$scratch/docs" "$XDG_CONFIG_HOME/vorn-editor" "$HOME"
# Private, as the window makes it: it takes no other for its settings.
chmod 700 "$XDG_CONFIG_HOME/vorn-editor"
echo "$scratch/docs" > "$XDG_CONFIG_HOME/vorn-editor/cartella"
fail() { echo "FAIL: $*"; [ -f "$scratch/err" ] && grep -v dconf "$scratch/err"; exit 1; }

# Starts the editor in the background; its stderr goes to $scratch/err.
start() { "$editor" "$@" 2>"$scratch/err" & pid=$!; }
# Waits (at most a minute) for the window titled $1 and presses key $2 in it.
press() {
  local wid
  wid=$(timeout 60 xdotool search --sync --name "^$1\$" | head -1) || fail "no window \"$1\""
  sleep 0.5
  xdotool windowfocus --sync "$wid" key "$2"
}
# The exit code of the editor started last, waiting at most a minute.
finish() {
  for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { kill -9 "$pid"; fail "the editor did not end"; }
  wait "$pid" && code=0 || code=$?
}

start
press "Choose the folder containing the CSC files" Escape
finish
[ "$code" = 0 ] || fail "cancel ended with $code"
grep -q "^vorn-editor: " "$scratch/err" && fail "cancel printed: $(cat "$scratch/err")"

start --lang de
press "vorn-editor: cannot start" Return
finish
[ "$code" = 2 ] || fail "--lang de ended with $code"
grep -qx "vorn-editor: --lang accepts it or en: de" "$scratch/err" || fail "no message for --lang de"

# The chooser opens on the remembered folder and Enter chooses it: the folder is
# remembered again (over the other one written meanwhile). Whatever opens next is closed
# by a signal.
mkdir "$scratch/other"
start --lang it
wid=$(timeout 60 xdotool search --sync --name "^Scegli la cartella dei file CSC\$" | head -1) || fail "no chooser"
echo "$scratch/other" > "$XDG_CONFIG_HOME/vorn-editor/cartella"
press "Scegli la cartella dei file CSC" Return
for _ in $(seq 600); do grep -qx "$scratch/docs" "$XDG_CONFIG_HOME/vorn-editor/cartella" && break; sleep 0.1; done
kill -TERM "$pid" 2>/dev/null || true
finish
grep -qx "$scratch/docs" "$XDG_CONFIG_HOME/vorn-editor/cartella" || fail "the chosen folder is not remembered"
echo "ok"
