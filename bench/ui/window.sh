#!/usr/bin/env bash
# The window benchmark in a virtual X display of a till's size (1366×768).
#   bash bench/ui/window.sh [products]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${TARNIK_BENCH_IN_XVFB:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1366x768x24" env TARNIK_BENCH_IN_XVFB=1 bash "$0" "$@"
fi
exec node "$here/window.mjs" "$@"
