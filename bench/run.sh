#!/usr/bin/env bash
# Runs the benchmarks of the "bench" preset build: sales_bench (extra arguments go to it), then
# terminal_bench. The generated store is kept in build/bench/bench-store between runs; delete it
# to generate it again.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARNIK_BENCH_BUILD:-$here/build/bench}"
export TARNIK_BENCH_DIR="${TARNIK_BENCH_DIR:-$build/bench-store}"
"$build/bench/sales_bench" --benchmark_counters_tabular=true "$@"
"$build/bench/terminal_bench" --benchmark_counters_tabular=true
