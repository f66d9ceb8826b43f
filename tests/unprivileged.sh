#!/bin/sh
# Runs a test program so that file permissions bind it, for the suites named *Unprivileged
# (failures that permissions cause). Root keeps its user id and files but loses every
# capability, for itself and for every program it starts, so a mode of 0 stops it as it stops
# anyone; no other user, no mount and no file attribute is needed. Anyone else runs as is.
set -eu
if [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi
if ! command -v setpriv >/dev/null 2>&1; then
  echo "unprivileged.sh: setpriv (util-linux) is needed to run these tests as root" >&2
  exit 1
fi
# Without CAP_SETPCAP (some containers) setpriv leaves the capabilities in place without a
# word: the program then does not run, and this says why.
exec setpriv --bounding-set=-all --inh-caps=-all --ambient-caps=-all -- sh -c '
  if ! grep -Eq "^CapEff:[[:space:]]*0+$" /proc/self/status; then
    echo "unprivileged.sh: root keeps its capabilities here (no CAP_SETPCAP?): not run" >&2
    exit 1
  fi
  exec "$@"' sh "$@"
