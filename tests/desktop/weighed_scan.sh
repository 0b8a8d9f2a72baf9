#!/usr/bin/env bash
# The real window under Xvfb: a weighed code scanned while the page is held up keeps the weight
# that stood at its Enter (see weighed_scan.mjs).
#
#   TARNIK_EXE=build/release/tarnik bash tests/desktop/weighed_scan.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
: "${TARNIK_EXE:?set TARNIK_EXE to the tarnik executable}"
export TARNIK_EXE="$(readlink -f "$TARNIK_EXE")"
# The dev host that prepares the store comes from the same build.
export TARNIK_DEVHOST="${TARNIK_DEVHOST:-$(dirname "$TARNIK_EXE")/tarnik-devhost}"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
if [ -z "${TARNIK_WEIGHED_IN_XVFB:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1366x768x24" env TARNIK_WEIGHED_IN_XVFB=1 bash "$0" "$@"
fi
exec node "$here/weighed_scan.mjs"
