#!/usr/bin/env bash
# The window benchmark in a virtual X display of a till's size (1366×768).
#   bash bench/ui/window.sh [products]
# The display keeps its screen in a file (-fbdir) that the benchmark reads to see when something
# shows.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${TARNIK_BENCH_IN_XVFB:-}" ]; then
  fb="$(mktemp -d)"
  trap 'rm -rf "$fb"' EXIT
  s=0
  xvfb-run -a -s "-screen 0 1366x768x24 -fbdir $fb" env TARNIK_BENCH_IN_XVFB=1 TARNIK_BENCH_FB="$fb/Xvfb_screen0" bash "$0" "$@" || s=$?
  exit $s
fi
exec node "$here/window.mjs" "$@"
